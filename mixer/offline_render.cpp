// Offline rendering: the device's stream without the device. The prefill
// renders blocks 0..99 with the play block index held at 0; afterwards every
// block is rendered in ring order with the play block index equal to the fill
// index, as the mixer thread does, so the bytes equal what the device plays.
#include "mixer/offline_render.h"

#include <algorithm>
#include <new>

#include "mixer/output.h"
#include "mixer/playback.h"
#include "mixer/render.h"
#include "mixer/settings.h"

// Appends up to `wanted` frames of ring block `block`; returns the frames taken.
static std::int64_t AppendBlock(std::int32_t block, std::int64_t wanted, std::vector<std::int16_t>& out) {
    const std::int64_t frames = std::min<std::int64_t>(wanted, outputSettings.blockLength);
    const std::int16_t* first = ring.samples + 2 * static_cast<std::int64_t>(block) * outputSettings.blockLength;
    out.insert(out.end(), first, first + 2 * frames);
    return frames;
}

static bool ReserveOutput(std::vector<std::int16_t>& out, std::int64_t frameCount) {
    const std::size_t room = out.max_size() - out.size();
    if (static_cast<std::uint64_t>(frameCount) > room / 2) return false;
    try {
        out.reserve(out.size() + 2 * static_cast<std::size_t>(frameCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

static void RenderFrames(std::int64_t frameCount, std::vector<std::int16_t>& out) {
    PrefillRing();
    std::int64_t left = frameCount;
    for (std::int32_t block = 0; block < outputSettings.blockCount && left > 0; ++block) {
        left -= AppendBlock(block, left, out);
    }
    while (left > 0) {
        const std::int32_t block = ring.fillIndex;
        SetPlayBlockIndex(block);
        RenderBlock();
        left -= AppendBlock(block, left, out);
    }
}

bool RenderOffline(Song* song, std::int64_t frameCount, std::vector<std::int16_t>& out) {
    if (song == nullptr) return false;
    SongStop(song);
    if (frameCount <= 0) return true;
    if (!ReserveOutput(out, frameCount)) return false;
    if (!ResetPlayback(song) || !AllocateRing()) {
        ReleasePlayback();
        return false;
    }
    RenderFrames(frameCount, out);
    ReleasePlayback();
    return true;
}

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

// Hands up to `wanted` frames of the ring from block `block` on to the sink;
// returns the frames handed, or -1 when the sink refused them.
static std::int64_t HandOver(std::int32_t block, std::int64_t frames, std::int64_t wanted, FrameSink sink) {
    const std::int64_t count = std::min(wanted, frames);
    const std::int16_t* first = ring.samples + 2 * static_cast<std::int64_t>(block) * outputSettings.blockLength;
    return sink.take(sink.context, first, count) ? count : -1;
}

static bool RenderFrames(std::int64_t frameCount, FrameSink sink) {
    PrefillRing();
    std::int64_t left = frameCount;
    const std::int64_t prefilled = HandOver(0, outputSettings.ringLength, left, sink);
    if (prefilled < 0) return false;
    left -= prefilled;
    while (left > 0) {
        const std::int32_t block = ring.fillIndex;
        SetPlayBlockIndex(block);
        RenderBlock();
        const std::int64_t handed = HandOver(block, outputSettings.blockLength, left, sink);
        if (handed < 0) return false;
        left -= handed;
    }
    return true;
}

bool RenderOfflineTo(Song* song, std::int64_t frameCount, FrameSink sink) {
    if (song == nullptr) return false;
    SongStop(song);
    if (frameCount <= 0) return true;
    if (!ResetPlayback(song) || !AllocateRing()) {
        ReleasePlayback();
        return false;
    }
    const bool complete = RenderFrames(frameCount, sink);
    ReleasePlayback();
    return complete;
}

static bool AppendToVector(void* context, const std::int16_t* samples, std::int64_t frameCount) {
    auto& out = *static_cast<std::vector<std::int16_t>*>(context);
    out.insert(out.end(), samples, samples + 2 * frameCount);
    return true;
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

bool RenderOffline(Song* song, std::int64_t frameCount, std::vector<std::int16_t>& out) {
    if (song == nullptr) return false;
    if (frameCount > 0 && !ReserveOutput(out, frameCount)) {
        SongStop(song);
        return false;
    }
    return RenderOfflineTo(song, frameCount, FrameSink{AppendToVector, &out});
}

// The play-start reset and the ring's buffers, shared by the live output and
// the offline renderer so both produce the same stream.
#include "mixer/playback.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mixer/render.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/tick_driver.h"

// Every slot silent, numbered, with a step of exactly 1.0.
void ResetVoices() {
    std::memset(voiceTable, 0, sizeof voiceTable);
    for (int slot = 0; slot < VoiceSlots; ++slot) {
        voiceTable[slot].index = slot;
        voiceTable[slot].stepInt = 1;
    }
}

bool ResetPlayback(Song* song) {
    if (song == nullptr) return false;
    DeriveOutputSettings();
    ResetVoices();
    ResetSongPlayback(song);
    ring.song = song;
    std::free(ring.blockInfo);
    ring.blockInfo = static_cast<BlockInfo*>(std::calloc(outputSettings.blockCount, sizeof(BlockInfo)));
    if (ring.blockInfo != nullptr) return true;
    ring.song = nullptr;
    return false;
}

static void FreeRingBuffers() {
    std::free(ring.mixAllocation);
    ring.mixAllocation = nullptr;
    ring.mix = nullptr;
    std::free(ring.samples);
    ring.samples = nullptr;
}

bool AllocateRing() {
    FreeRingBuffers();
    const auto frames = static_cast<std::size_t>(outputSettings.ringLength);
    ring.samples = static_cast<std::int16_t*>(std::calloc(frames * 2, sizeof(std::int16_t)));
    // A block is mixed and converted at once, so the mix buffer holds one
    // block, with room for 16 bytes of alignment and some slack past the end.
    const auto blockFrames = static_cast<std::size_t>(outputSettings.blockLength);
    ring.mixAllocation = std::calloc(blockFrames * 8 + 256, 1);
    if (ring.samples == nullptr || ring.mixAllocation == nullptr) {
        FreeRingBuffers();
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(ring.mixAllocation);
    ring.mix = reinterpret_cast<float*>((address + 15) & ~static_cast<std::uintptr_t>(15));
    return true;
}

void PrefillRing() {
    if (ring.song == nullptr || ring.samples == nullptr || ring.mix == nullptr || ring.blockInfo == nullptr) return;
    SetPlayBlockIndex(0);
    do {
        RenderBlock();
    } while (ring.fillIndex != 0);
}

void ReleasePlayback() {
    FreeRingBuffers();
    std::free(ring.blockInfo);
    ring.blockInfo = nullptr;
    ring.song = nullptr;
    ring.fillIndex = 0;
    SetPlayBlockIndex(0);
}

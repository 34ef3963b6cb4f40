// One mixer voice: which sample it plays, where, how fast, in which
// direction and at what gains. The mixer keeps all of its state between calls
// in the voices themselves.
#pragma once

#include <cstdint>

#include "common/numeric.h"
#include "module/song.h"

struct Voice {
    std::int32_t index;        // slot number in the voice table
    std::int32_t volume;       // final volume, 255 = full scale
    std::int32_t panning;      // 0..255
    std::int32_t startOffset;  // frame at which the next note start begins
    Sample* sample;            // null: silent, skipped by the mixer
    std::int32_t leftTarget;
    std::int32_t rightTarget;
    std::int32_t positionInt;   // 32.32 position, integer part
    std::uint32_t positionFrac;  // fraction in units of 2^-32 frame
    std::uint32_t stepFrac;
    std::int32_t stepInt;
    std::int32_t direction;  // 1 forward, anything else backward
    std::int32_t seenLeftTarget;
    std::int32_t seenRightTarget;
    std::int32_t leftVolume;   // current gain in 1/256 steps (65280 = full scale)
    std::int32_t rightVolume;
    float leftRampStep;
    float rightRampStep;
    std::int32_t rampFrames;
};

inline constexpr int VoiceSlots = 256;
inline constexpr int SoundingVoices = 64;  // the mixer walks slots 0..63
inline constexpr std::int32_t DirectionForward = 1;
inline constexpr std::int32_t DirectionBackward = 2;

extern Voice voiceTable[VoiceSlots];

// The voice's position as one 32.32 number, and back (the mixer steps it
// as an unsigned number that wraps in 64 bits).
inline std::int64_t PositionOf(const Voice& voice) { return ToFixed3232(voice.positionInt, voice.positionFrac); }

inline void StorePosition(Voice& voice, std::uint64_t position) {
    voice.positionInt = Fixed3232Int(static_cast<std::int64_t>(position));
    voice.positionFrac = Fixed3232Frac(static_cast<std::int64_t>(position));
}

// The two fixed settings and what is derived from them at play start.
#pragma once

#include <cstdint>

inline constexpr std::int32_t mixRate = 44100;        // frames per second
inline constexpr std::int32_t bufferLengthMs = 1000;  // the ring holds twice this

// Derived by DeriveOutputSettings() at every play start (and by the offline
// renderer through the same function).
struct OutputSettings {
    float mixRateReciprocal;  // 1 / mixRate, single precision
    std::int32_t blockLength;  // frames: 20 ms rounded up to a multiple of 4 (884)
    std::int32_t ringLength;   // frames: twice the buffer length (88400)
    std::int32_t blockCount;   // ringLength / blockLength (100)
    std::int32_t rampLength;   // frames of a volume ramp (128)
    float rampReciprocal;      // 1 / rampLength, single precision
};

extern OutputSettings outputSettings;

void DeriveOutputSettings();

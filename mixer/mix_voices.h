#pragma once

#include <cstdint>

// Adds frameCount stereo frames of every sounding voice among slots 0..63
// into buffer (left, right, left, right ...). Does not clear the buffer.
void MixVoices(float* buffer, std::int32_t frameCount);

// The same for the voices among slots 0..63 whose bit is set in `slots`
// (bit s: slot s); the others are left as they are.
void MixVoiceSlots(float* buffer, std::int32_t frameCount, std::uint64_t slots);

#pragma once

#include <cstdint>

// Adds frameCount stereo frames of every sounding voice among slots 0..63
// into buffer (left, right, left, right ...). Does not clear the buffer.
void MixVoices(float* buffer, std::int32_t frameCount);

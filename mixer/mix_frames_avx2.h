// The AVX2 form of the steady frame loop, used only where the processor has
// AVX2 (checked at run time) on 64-bit x86 builds with GCC or Clang.
#pragma once

#include <cstdint>

#include "mixer/mix_frames.h"

// Whether SteadyQuadsAvx2 may be called on this machine.
bool Avx2KernelAvailable();

// Each mixes the largest multiple of 4 frames, up to `frames`, of a stretch
// whose reads all lie within the stored frames, advances the cursor (and a
// ramp's gains) past them and returns how many frames it mixed.
std::int32_t SteadyQuadsAvx2(Cursor& c, float* out, std::int32_t frames, const StretchGains& g);
std::int32_t RampedQuadsAvx2(Cursor& c, float* out, std::int32_t frames, StretchGains& g);

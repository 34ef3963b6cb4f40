// The AVX-512 form of the frame loops, used only where the processor has
// AVX-512 F, BW, DQ and VL (checked at run time) on 64-bit x86 builds with
// GCC or Clang.
#pragma once

#include <cstdint>

#include "mixer/mix_frames.h"

// Whether the functions below may be called on this machine.
bool Avx512KernelAvailable();

// Each mixes all `frames` frames of a stretch whose reads all lie within the
// stored frames, eight at a time (the last group masked to the frames left),
// and leaves the cursor (and a ramp's gains) where the stretch ends.
void SteadyFramesAvx512(Cursor& c, float* out, std::int32_t frames, const StretchGains& g);
void RampedFramesAvx512(Cursor& c, float* out, std::int32_t frames, StretchGains& g);

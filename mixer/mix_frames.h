// The frame loop of the voice mixer: one stretch of one voice, with no test
// per frame but its count.
#pragma once

#include <cstdint>

#include "mixer/ramp.h"

// What the frame loop of one stretch works on. The position and the signed
// per-frame delta (the step, or its two's complement going backward) are
// 32.32 fixed point; both wrap in 64 bits.
struct Cursor {
    const std::int16_t* data;
    std::int64_t readable;  // frames that may be read: length + 8, or 0 without data
    std::uint64_t position;
    std::uint64_t delta;
};

// The frame loops there are. The mixer uses the fastest one this build and
// this processor can run; all give the same bits.
enum class FrameKernel {
    Reference,  // plain C++, frame by frame as the rules state it
    Sse2,       // 64-bit x86 builds
    Avx2,       // the SSE2 loop, unguarded stretches four frames at a time
    Avx512,     // the AVX2 kernel, unguarded stretches eight frames at a time
};

bool FrameKernelAvailable(FrameKernel kernel);

// A stretch at zero gain: it is not mixed, only the position moves.
inline bool IsSilent(const StretchGains& g) { return !g.ramping && g.left == 0.0f && g.right == 0.0f; }

// The position after frames >= 1 advances by delta (see mix_frames.cpp).
inline std::uint64_t AdvanceBy(std::uint64_t position, std::uint64_t delta, std::int32_t frames) {
    const std::uint64_t evenDelta = delta & ~std::uint64_t{1};
    return (position & ~std::uint64_t{1}) + static_cast<std::uint64_t>(frames) * evenDelta + (delta & 1);
}

// Adds `frames` frames of the voice at the cursor into out (left, right, ...)
// and leaves the cursor and, for a ramp, the gains where the stretch ends.
// Guarded: any read outside the stored frames gives 0; unguarded, every read
// must lie within them. The buffer must not hold −0 (a stretch at zero gain
// is skipped, which leaves −0 where mixing would make it +0).
void MixFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded);

// The same with a chosen kernel, which must be available.
void MixFramesWith(FrameKernel kernel, Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded);

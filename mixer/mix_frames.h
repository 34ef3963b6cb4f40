// The frame loop of the voice mixer: one stretch of one voice, with no test
// per frame but its count. Two versions give the same bits: a plain one, the
// reference, and an SSE2 one that the mixer uses where SSE2 exists.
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

// Adds `frames` frames of the voice at the cursor into out (left, right, ...)
// and leaves the cursor and, for a ramp, the gains where the stretch ends.
// Guarded: any read outside the stored frames gives 0; unguarded, every read
// must lie within them.
void MixFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded);

// The plain version, frame by frame as the rules state it.
void MixFramesReference(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded);

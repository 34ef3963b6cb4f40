// How far a voice can be mixed before it reaches its next loop point or the
// end of its sample: one division per stretch instead of a test per frame.
// The distance and the step are both cut to a coarser fixed point (the
// distance to 24.32 >> 8, the step to 8.24) so the quotient is a single
// division; both are rounded down, so a stretch can be one frame longer or
// shorter than the true count. Reads stay safe regardless: the mixing kernel
// guards any stretch that could leave the sample's buffer.
//
// The functions are defined here, inline: they run once per stretch, and
// with short loops stretches are only a few dozen frames long.
#pragma once

#include <cstdint>

#include "common/numeric.h"
#include "mixer/voice.h"

struct Stretch {
    std::int32_t frames;   // frames to mix, at most the frames left
    bool endsAtBoundary;   // the last of them brings the voice to the boundary
};

// The step's magnitude in 8.24 fixed point used to size stretches when the
// step itself has no 8.24 form (a 256 Hz voice at 44100 Hz).
inline constexpr std::uint32_t SubstituteStepFrac = 0x017C6F8Cu;

// The boundary in the direction of play: the loop end going forward (the
// sample's end once the position lies past the loop), the loop start going
// backward. The distance is in units of 2^-32 frame and may be negative when
// rounding has carried the position a hair past the boundary.
inline std::int64_t DistanceToBoundary(const Voice& voice) {
    const Sample& sample = *voice.sample;
    const auto position = static_cast<std::uint64_t>(ToFixed3232(voice.positionInt, voice.positionFrac));
    if (voice.direction == DirectionForward) {
        const auto loopEnd = static_cast<std::int32_t>(sample.loopStart + sample.loopLength);
        // Past the loop end (the sample-offset effect can start a note there)
        // the voice plays on to the sample's own end.
        const std::int32_t boundary =
            voice.positionInt > loopEnd ? static_cast<std::int32_t>(sample.length) : loopEnd;
        const auto boundaryFixed = static_cast<std::uint64_t>(ToFixed3232(boundary, 0));
        return static_cast<std::int64_t>(boundaryFixed - position);
    }
    const auto loopStartFixed = static_cast<std::uint64_t>(sample.loopStart) << 32;
    return static_cast<std::int64_t>(position - loopStartFixed);
}

// The step in 8.24 fixed point: the low 8 bits of the integer part and the
// upper 24 bits of the fraction. A step with no 8.24 form (zero, or below
// 2^-24 frame) is sized as a 256 Hz voice so the division is always defined.
inline std::uint32_t StepIn824(const Voice& voice) {
    const std::uint32_t step = (static_cast<std::uint32_t>(voice.stepInt & 0xFF) << 24) | (voice.stepFrac >> 8);
    return step != 0 ? step : (SubstituteStepFrac >> 8);
}

// n / d rounded up, for 0 < d < 2^32. Short distances, the common case with
// short loops, take the much cheaper 32-bit division.
inline std::uint64_t CeilDivide(std::uint64_t n, std::uint64_t d) {
    if ((n >> 32) == 0) {
        const auto n32 = static_cast<std::uint32_t>(n);
        const auto d32 = static_cast<std::uint32_t>(d);
        return n32 / d32 + (n32 % d32 != 0 ? 1 : 0);
    }
    return n / d + (n % d != 0 ? 1 : 0);
}

// n / d rounded up, for 0 < d < 2^32 and a quotient below 2^31, found
// from `guess` moved by at most one either way: q is the quotient exactly
// when d (q - 1) < n <= d q, which two products (below 2^63) decide, so a
// candidate that passes is the quotient and any other falls back to the
// division. In a loop played at a steady step the distances of successive
// stretches differ by about one step, so the quotient of the stretch
// before, or one next to it, nearly always passes. The moves are computed
// without branches: which way the quotient goes from one stretch to the
// next follows no pattern a branch predictor could learn.
inline std::uint64_t CeilDivideNear(std::uint64_t n, std::uint64_t d, std::uint64_t guess) {
    if (guess > 0 && guess < 0x80000000u) {
        std::uint64_t q = guess + (n > d * guess ? 1 : 0);
        q -= (q > 1 && n <= d * (q - 1)) ? 1 : 0;
        if (d * (q - 1) < n && n <= d * q) return q;
    }
    return CeilDivide(n, d);
}

// Plans a stretch of at most framesLeft (> 0) frames for a voice `distance`
// (DistanceToBoundary) short of its boundary, the quotient tried first at
// `guess` (CeilDivideNear; 0 for none).
inline Stretch PlanStretchOver(std::int64_t distance, std::uint64_t step, std::int32_t framesLeft,
                               std::uint64_t guess) {
    // A negative distance means the position already lies on or past the
    // boundary: handle it at once rather than letting the voice run on.
    if (distance < 0) return Stretch{0, true};
    // Beyond 2^24 frames the boundary cannot be reached in one call.
    if ((static_cast<std::uint64_t>(distance) >> 32) >= 0x1000000u) return Stretch{framesLeft, false};
    const std::uint64_t coarseDistance = static_cast<std::uint64_t>(distance) >> 8;
    // The rounded-up quotient exceeds framesLeft exactly when the distance
    // exceeds framesLeft steps (both below 2^63): no division needed then.
    if (coarseDistance > static_cast<std::uint64_t>(framesLeft) * step) return Stretch{framesLeft, false};
    return Stretch{static_cast<std::int32_t>(CeilDivideNear(coarseDistance, step, guess)), true};
}

// Plans the next stretch of a voice that has framesLeft (> 0) frames to mix;
// `guess` is the frame count of the last stretch that reached a boundary, or
// 0 for none.
inline Stretch PlanStretch(const Voice& voice, std::int32_t framesLeft, std::uint64_t guess) {
    return PlanStretchOver(DistanceToBoundary(voice), StepIn824(voice), framesLeft, guess);
}

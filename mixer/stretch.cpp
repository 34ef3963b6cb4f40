// Stretch planning. The distance and the step are both cut to a coarser
// fixed point (the distance to 24.32 >> 8, the step to 8.24) so the quotient
// is a single division; both are rounded down, so a stretch can be one frame
// longer or shorter than the true count. Reads stay safe regardless: the
// mixing kernel guards any stretch that could leave the sample's buffer.
#include "mixer/stretch.h"

#include "common/numeric.h"

std::int64_t DistanceToBoundary(const Voice& voice) {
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
static std::uint32_t StepIn824(const Voice& voice) {
    const std::uint32_t step = (static_cast<std::uint32_t>(voice.stepInt & 0xFF) << 24) | (voice.stepFrac >> 8);
    return step != 0 ? step : (SubstituteStepFrac >> 8);
}

// n / d rounded up, for 0 < d < 2^32. Short distances, the common case with short
// loops, take the much cheaper 32-bit division.
static std::uint64_t CeilDivide(std::uint64_t n, std::uint64_t d) {
    if ((n >> 32) == 0) {
        const auto n32 = static_cast<std::uint32_t>(n);
        const auto d32 = static_cast<std::uint32_t>(d);
        return n32 / d32 + (n32 % d32 != 0 ? 1 : 0);
    }
    return n / d + (n % d != 0 ? 1 : 0);
}

Stretch PlanStretch(const Voice& voice, std::int32_t framesLeft) {
    const std::int64_t distance = DistanceToBoundary(voice);
    // A negative distance means the position already lies on or past the
    // boundary: handle it at once rather than letting the voice run on.
    if (distance < 0) return Stretch{0, true};
    // Beyond 2^24 frames the boundary cannot be reached in one call.
    if ((static_cast<std::uint64_t>(distance) >> 32) >= 0x1000000u) return Stretch{framesLeft, false};
    const std::uint64_t coarseDistance = static_cast<std::uint64_t>(distance) >> 8;
    const std::uint64_t step = StepIn824(voice);
    // The rounded-up quotient exceeds framesLeft exactly when the distance
    // exceeds framesLeft steps (both below 2^63): no division needed then.
    if (coarseDistance > static_cast<std::uint64_t>(framesLeft) * step) return Stretch{framesLeft, false};
    return Stretch{static_cast<std::int32_t>(CeilDivide(coarseDistance, step)), true};
}

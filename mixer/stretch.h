// How far a voice can be mixed before it reaches its next loop point or the
// end of its sample: one division per stretch instead of a test per frame.
#pragma once

#include <cstdint>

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
std::int64_t DistanceToBoundary(const Voice& voice);

// Plans the next stretch of a voice that has framesLeft (> 0) frames to mix.
Stretch PlanStretch(const Voice& voice, std::int32_t framesLeft);

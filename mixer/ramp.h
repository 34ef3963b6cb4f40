// Volume ramps: every change of a voice's target gains is spread linearly
// over the ramp length (128 frames at 44100 Hz) so no change is heard as a
// click.
#pragma once

#include <bit>
#include <cstdint>

#include "mixer/voice.h"

// 1/255 in single precision (0x3B808081): gains are on a scale where 255 is
// full scale, and the mix works in units of full scale.
inline constexpr float GainUnit = 1.0f / 255.0f;
static_assert(std::bit_cast<std::uint32_t>(GainUnit) == 0x3B808081u);

// The gains of one stretch: the first frame's gains and what is added to
// them after every frame (zero without a ramp).
struct StretchGains {
    float left;
    float right;
    float leftStep;
    float rightStep;
    bool ramping;
};

// Takes up changed targets (starting a ramp where a side differs) or goes on
// with the running ramp, and shortens *frames to the frames of ramp left.
StretchGains BeginStretchGains(Voice& voice, std::int32_t* frames);

// After a ramped stretch of `frames` frames whose gains ended at `after`:
// stores the current gains back and ends the ramp when it is used up.
void EndRampedStretch(Voice& voice, const StretchGains& after, std::int32_t frames);

// Whether BeginStretchGains would change nothing and start no ramp: none is
// running, the targets were taken up and the gains stand exactly at them.
// Targets change only between mixer calls, so every later stretch of the
// call then has the same constant gains.
bool GainsSettled(const Voice& voice);

// The gains BeginStretchGains gives a settled voice (GainsSettled): its
// targets, constant. It writes the ramp steps as BeginStretchGains would
// (+0, whatever zero they held), so the voice ends as if its targets had
// been taken up again.
StretchGains TakeUpSettledGains(Voice& voice);

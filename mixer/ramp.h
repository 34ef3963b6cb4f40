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

// A gain on the 255 scale times 256, computed without signed overflow.
inline std::int32_t TimesVolumeScale(std::int32_t target) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(target) * 256u);
}

// The gain a target on the 255 scale stands for.
inline float GainFromTarget(std::int32_t target) {
    return static_cast<float>(static_cast<double>(target) * static_cast<double>(GainUnit));
}

// Takes up changed targets (starting a ramp where a side differs) or goes on
// with the running ramp, and shortens *frames to the frames of ramp left.
StretchGains BeginStretchGains(Voice& voice, std::int32_t* frames);

// After a ramped stretch of `frames` frames whose gains ended at `after`:
// stores the current gains back and ends the ramp when it is used up.
void EndRampedStretch(Voice& voice, const StretchGains& after, std::int32_t frames);

// Whether BeginStretchGains would change nothing and start no ramp: none is
// running, the targets were taken up and the gains stand exactly at them.
// Targets change only between mixer calls, so every later stretch of the
// call then has the same constant gains. Taking up the targets again would
// find no difference on either side (volume >> 8 = target), write the same
// zero steps, no ramp and the same volumes (target × 256). Inline: it is
// asked for every sounding voice in every call.
inline bool GainsSettled(const Voice& voice) {
    const bool leftSettled = voice.leftTarget == voice.seenLeftTarget &&
                             voice.leftVolume == TimesVolumeScale(voice.leftTarget) &&
                             (voice.leftVolume >> 8) == voice.leftTarget && voice.leftRampStep == 0.0f;
    const bool rightSettled = voice.rightTarget == voice.seenRightTarget &&
                              voice.rightVolume == TimesVolumeScale(voice.rightTarget) &&
                              (voice.rightVolume >> 8) == voice.rightTarget && voice.rightRampStep == 0.0f;
    return voice.rampFrames == 0 && leftSettled && rightSettled;
}

// The gains BeginStretchGains gives a settled voice (GainsSettled): its
// targets, constant. It writes the ramp steps as BeginStretchGains would
// (+0, whatever zero they held), so the voice ends as if its targets had
// been taken up again.
inline StretchGains TakeUpSettledGains(Voice& voice) {
    voice.leftRampStep = 0.0f;
    voice.rightRampStep = 0.0f;
    return StretchGains{GainFromTarget(voice.leftTarget), GainFromTarget(voice.rightTarget), 0.0f, 0.0f, false};
}

// Ramp take-up and bookkeeping. A ramp always starts from the gains stored in
// the voice (in 1/256 steps), so a ramp split across calls resumes where it
// stopped, up to the rounding of the stored gains.
#include "mixer/ramp.h"

#include "common/numeric.h"
#include "mixer/settings.h"

// Per-frame increment for a change of delta on the 255 scale: delta × 1/255
// × 1/R, with both reciprocals in single precision, evaluated in double and
// rounded to single precision.
static float RampStep(std::int32_t delta) {
    if (delta == 0) return 0.0f;
    const double step = static_cast<double>(delta) * static_cast<double>(GainUnit) *
                        static_cast<double>(outputSettings.rampReciprocal);
    return static_cast<float>(step);
}

// The gain a stored volume (1/256 steps of the 255 scale) stands for.
static float GainFromVolume(std::int32_t volume) {
    return static_cast<float>(static_cast<double>(volume) * (1.0 / 256.0) * static_cast<double>(GainUnit));
}

static bool RampContinues(const Voice& voice) {
    return voice.rampFrames > 0 && voice.leftTarget == voice.seenLeftTarget &&
           voice.rightTarget == voice.seenRightTarget;
}

// New targets: a side that differs from the current gain gets a fresh step;
// a side that does not holds its gain (step 0, also when an earlier ramp was
// cut short by the end of its sample and left a step behind).
static void TakeUpTargets(Voice& voice) {
    voice.seenLeftTarget = voice.leftTarget;
    voice.seenRightTarget = voice.rightTarget;
    const std::int32_t leftDelta = voice.leftTarget - (voice.leftVolume >> 8);
    const std::int32_t rightDelta = voice.rightTarget - (voice.rightVolume >> 8);
    voice.leftRampStep = RampStep(leftDelta);
    voice.rightRampStep = RampStep(rightDelta);
    if (leftDelta != 0 || rightDelta != 0) {
        voice.rampFrames = outputSettings.rampLength;
        return;
    }
    // Nothing to ramp. Only a tick shorter than the ramp can get here with a
    // ramp still running; it is dropped at the gains now heard, the targets.
    voice.rampFrames = 0;
    voice.leftVolume = TimesVolumeScale(voice.leftTarget);
    voice.rightVolume = TimesVolumeScale(voice.rightTarget);
}

StretchGains BeginStretchGains(Voice& voice, std::int32_t* frames) {
    if (!RampContinues(voice)) TakeUpTargets(voice);
    if (voice.rampFrames <= 0) {
        return StretchGains{GainFromTarget(voice.leftTarget), GainFromTarget(voice.rightTarget), 0.0f, 0.0f, false};
    }
    if (*frames > voice.rampFrames) *frames = voice.rampFrames;
    return StretchGains{GainFromVolume(voice.leftVolume), GainFromVolume(voice.rightVolume), voice.leftRampStep,
                        voice.rightRampStep, true};
}

void EndRampedStretch(Voice& voice, const StretchGains& after, std::int32_t frames) {
    voice.leftVolume = RoundHalfEvenToInt32(static_cast<double>(after.left) * 255.0 * 256.0);
    voice.rightVolume = RoundHalfEvenToInt32(static_cast<double>(after.right) * 255.0 * 256.0);
    voice.rampFrames -= frames;
    if (voice.rampFrames != 0) return;
    // The ramp is over: land exactly on the targets.
    voice.leftRampStep = 0.0f;
    voice.rightRampStep = 0.0f;
    voice.leftVolume = TimesVolumeScale(voice.leftTarget);
    voice.rightVolume = TimesVolumeScale(voice.rightTarget);
}


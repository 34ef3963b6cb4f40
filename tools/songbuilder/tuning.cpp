#include "tools/songbuilder/tuning.h"

#include "tools/songbuilder/exact_math.h"

namespace {

// Semitones (relative note plus finetune / 128) that move playback from
// 8363 frames per second on C-4 to `rate`. The period moves in steps of
// 1/64 semitone (finetune / 2), so the finetune is rounded to an even value.
Tuning TuningForSemitones(double semitones) {
    std::int64_t relative = RoundToInt(semitones);
    std::int64_t steps = RoundToInt((semitones - static_cast<double>(relative)) * 64.0);
    if (steps > 63) { steps -= 64; ++relative; }
    if (steps < -64) { steps += 64; --relative; }
    return Tuning{static_cast<std::int8_t>(relative), static_cast<std::int8_t>(steps * 2)};
}

}  // namespace

Tuning TuningForRate(double rate) { return TuningForSemitones(12.0 * ExactLog2(rate / 8363.0)); }

Tuning TuningForPeriod(double periodFrames) { return TuningForRate(MiddleC * periodFrames); }

std::int32_t LinearPeriod(int note, Tuning tuning) {
    return 7680 - 64 * (note + tuning.relativeNote) - tuning.finetune / 2;
}

double NoteFrequency(int note) { return 440.0 * ExactPow2((note - 57) / 12.0); }

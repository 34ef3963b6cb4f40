// Relative note and finetune for a sample, so that a pattern note sounds at
// the pitch it names on the linear frequency table.
#pragma once

#include <cstdint>

struct Tuning {
    std::int8_t relativeNote;
    std::int8_t finetune;  // always even: the period uses finetune / 2
};

// Middle C (pattern note C-4, note index 48) is 261.6256 Hz (A4 = 440 Hz).
inline constexpr double MiddleC = 261.6255653005986;

// A sample whose waveform repeats every `periodFrames` frames.
Tuning TuningForPeriod(double periodFrames);
// A sample that should play at `rate` frames per second on C-4.
Tuning TuningForRate(double rate);

// The linear-table period of note index `note` (0 = C-0) for the tuning.
std::int32_t LinearPeriod(int note, Tuning tuning);
// Equal-tempered frequency of note index `note`, A-4 (57) = 440 Hz.
double NoteFrequency(int note);

// The singing voice: the 23 phoneme instruments, the melody instrument and
// the unlooped copy of the "kcqx" sound. All of them share one pitch period,
// relative note and finetune, so when the letter track swaps one sample for
// another on a sounding voice the carried-over step is already right.
#pragma once

#include <vector>

#include "tools/songbuilder/dsp.h"
#include "tools/songbuilder/xm_model.h"

// Every voiced sample repeats every 96 frames. Noise loops span 128 periods
// (about 0.6 s), longer than any consonant lasts, so a hiss never repeats
// within one sound: noise that repeats every few milliseconds takes on the
// pitch of its repetition and sounds voiced.
inline constexpr int PhonemePeriod = 96;
inline constexpr int NoiseLoopPeriods = 128;
// Every sample plays at the pitch of the note, so its formants move with the
// note. The voice sings in a man's register, on A-3, the pitch its timbres
// are designed for (the song recites every line on it): there its harmonics
// lie 220 Hz apart, close enough to trace every formant, where a voice an
// octave higher gives the ear only one harmonic every 440 Hz. At A-3 the
// samples play at 96 x 220 frames/s.
inline constexpr double DesignPitch = 220.0;
inline constexpr double DesignRate = PhonemePeriod * DesignPitch;

inline constexpr int PhonemeCount = 23;

struct VowelTarget {
    int instrumentIndex;  // 0-based
    const char* label;
    double f1;
    double f2;
    double f3;
};

// Instruments 1..23 of the file, in order.
std::vector<XmInstrument> BuildPhonemeInstruments();
// Instrument 24, "melodi".
XmInstrument BuildMelodyInstrument();
// Instrument 25: the "kcqx" sound once more, without a loop.
XmInstrument BuildUnloopedKcqx();

// The first three formants each vowel sample is built with.
std::vector<VowelTarget> VowelTargets();
// The whole cascade of resonances of a vowel, and the glottal period that
// excites it: a vowel's loop is one period of that pulse through the cascade.
std::vector<Formant> VowelFormants(const VowelTarget& target);
Signal VowelSource();

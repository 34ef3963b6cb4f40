// The singing voice: the 23 phoneme instruments, the melody instrument and
// the unlooped copy of the "kcqx" sound. All of them share one pitch period,
// relative note and finetune, so when the letter track swaps one sample for
// another on a sounding voice the carried-over step is already right.
#pragma once

#include <vector>

#include "tools/songbuilder/dsp.h"
#include "tools/songbuilder/xm_model.h"

// Every voiced sample repeats every 96 frames; noise loops span 16 periods.
inline constexpr int PhonemePeriod = 96;
inline constexpr int NoiseLoopPeriods = 16;
// The timbres are designed for the voice singing G-4 (391.995 Hz), the middle
// of the tune's range; there the samples play at 96 x 391.995 frames/s.
inline constexpr double DesignPitch = 391.99543598174927;
inline constexpr double DesignRate = PhonemePeriod * DesignPitch;

inline constexpr int PhonemeCount = 23;

struct VowelTarget {
    int instrumentIndex;  // 0-based
    const char* label;
    double f1;
    double f2;
};

// Instruments 1..23 of the file, in order.
std::vector<XmInstrument> BuildPhonemeInstruments();
// Instrument 24, "melodi".
XmInstrument BuildMelodyInstrument();
// Instrument 25: the "kcqx" sound once more, without a loop.
XmInstrument BuildUnloopedKcqx();

// The first two formants each vowel sample is built with.
std::vector<VowelTarget> VowelTargets();

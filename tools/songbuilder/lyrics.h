// Turns the sung notes into the letter text. Each row owns two letters: the
// first is read on the row's first three ticks, the second on its fourth
// tick and, because the reported row runs a little ahead of the tick count,
// on the last one or two ticks of the row before. So a row can change the
// sound either on its row tick (first letter) or about 20-40 ms before it
// (second letter), but not both: the second letter would come back after the
// first. Every sound takes a first letter: a syllable's first sound falls on
// its note's row tick, further onset sounds and the vowel on the next row
// ticks, a diphthong's second vowel and the closing consonants on the note's
// last row ticks; the second letters stay empty.
#pragma once

#include <string>
#include <vector>

#include "tools/songbuilder/composition.h"
#include "tools/songbuilder/timeline.h"

inline constexpr int TextLetters = 2302;

struct LetterPlan {
    std::vector<char> first;   // per timeline row: letter read on ticks 0-2, '-' = none
    std::vector<char> second;  // per timeline row: letter read on tick 3 (and late in the row before); unused
    std::string error;         // empty when every syllable fitted its note
};

LetterPlan PlanLetters(const std::vector<SungNote>& notes, int timelineRows);

// The 2302 letters: letter 2j belongs to the row sequenced `lagRows` rows
// after row j.
std::string LettersFromPlan(const LetterPlan& plan, int lagRows);

// The text file: CR LF lines of four groups of four letters in blocks.
std::string FormatLetterText(const std::string& letters);

// Phoneme instrument (0-based) that a letter selects, or -1.
int PhonemeForLetter(char letter);

// The sounds (phoneme instruments) a syllable should produce, in order.
std::vector<int> ExpectedPhonemes(const std::string& syllable);

struct NoteCheck {
    int notes = 0;
    int correct = 0;
    std::vector<std::string> failures;
};

// The phoneme instrument a voice channel holds after the letter track's
// work on one tick, with the row being sequenced.
struct HeardTick {
    int row;
    int phoneme;
};

// A note is right when the distinct sounds of its ticks, in order, are the
// sounds of its syllable.
NoteCheck CheckHeardPhonemes(const std::vector<SungNote>& notes, const std::vector<HeardTick>& ticks);

// Replays the letter reads on the voice channel (ticks before `lastTick`;
// notes are judged from `firstTick` on).
NoteCheck CheckNotesAgainstReads(const std::vector<SungNote>& notes, const std::string& letters,
                                 const std::vector<TickRead>& reads, std::int64_t firstTick,
                                 std::int64_t lastTick);

// Syllables: the phonemes of a word (IPA from the speech library) cut into
// syllables of phoneme letters, and the word's spelling cut into as many
// parts for the lyric display.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "letters/placement.h"

// Every vowel (a diphthong counts once) makes a syllable. Between two
// vowels a single consonant begins the second syllable; of two or more the
// last two begin it when they can start a syllable ("vr", "st", "pl"),
// otherwise only the last one. Words the speech library reads as several
// (numbers) are cut at their spaces. A word without a vowel is one syllable.
std::vector<Syllable> SyllablesOfPhonemes(const std::string& language, const std::string& ipa);

// Byte ranges [first, second) of `word` for `count` syllables: vowel groups
// of the spelling ("lit|tle", "ev|ery"), a final silent e not counted; where
// the spelling does not show the syllables, equal parts.
std::vector<std::pair<std::size_t, std::size_t>> SplitSpelling(const std::string& word, std::size_t count);

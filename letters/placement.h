// Places the letters of every sung syllable by the engine's timing. For each
// note the reads of its ticks say which letters it hears, in which order; a
// syllable's first sound goes to the letter read on the note's first tick
// (or, where the note before also reads that letter, as the letter track's
// lag behind the row makes it on many modules, to the first letter the note
// reads alone: the voice holds the sound it had until then), its further
// onset sounds and its vowel each to the first letter read a consonant's
// length (120 ms) after the sound before (earlier only where no syllable
// with its vowel fits otherwise), and its closing sounds (a diphthong's
// end, the closing consonants) to letters read late in the note, each with
// about a consonant's length before the end. A letter is only used when no other
// note reads it, so no syllable leaks into its neighbours. Every choice is
// checked against every time the note sounds (each pass, each loop); a
// syllable whose sounds cannot all be placed loses its closing consonants
// first, then its further onset sounds, and sings its first sound alone
// where the note has one letter of its own. Where later passes read letters
// other notes read on another pass, the first pass is served, then every
// later one that can be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "letters/letter_timing.h"
#include "letters/melody.h"
#include "module/song.h"

struct Syllable {
    std::string letters;   // the sounds in order, one letter each ("taj")
    std::int32_t nucleus;  // index of the vowel in `letters`; -1 without one
};

struct LetterPlacement {
    std::string letters;             // by letter index; '-' reads nothing
    std::vector<std::string> placed;  // per note: the letters actually placed
};

LetterPlacement PlaceSyllables(const Song* song, const std::vector<TickRead>& reads, const Melody& melody,
                               const std::vector<Syllable>& syllables);

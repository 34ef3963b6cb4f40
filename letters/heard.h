// What the voice sings, tick by tick, for a letter text: the model the
// placement works with and the check of its result. The letter track
// switches a sounding voice onto the phoneme whose instrument name holds the
// letter read; a note start restarts the voice on the phoneme it holds
// (the very first note starts on the melody instrument, -1 here).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "letters/letter_timing.h"
#include "letters/melody.h"
#include "module/song.h"

inline constexpr std::int32_t MelodyInstrumentSound = -1;

// The phoneme instrument (0-based) the letter switches to, chosen as the
// letter track does (upper case folded, the last of the first 23 instruments
// whose name holds the letter); -1 when it switches nothing.
std::int32_t PhonemeOfLetter(const Song* song, std::uint8_t letter);

// The phonemes a syllable's letters make, repeats merged ("ij" is one sound).
std::vector<std::int32_t> SoundsOf(const Song* song, const std::string& letters);

// The letter at `index` of a letter string; '-' outside it.
char LetterOfText(const std::string& letters, std::int32_t index);

// The phoneme the voice holds after every tick.
std::vector<std::int32_t> HeardPerTick(const Song* song, const std::vector<TickRead>& reads, const Melody& melody,
                                       const std::string& letters);

// The distinct phonemes of ticks [first, end), in order.
std::vector<std::int32_t> HeardDuring(const std::vector<std::int32_t>& heard, std::size_t first, std::size_t end);

struct SungCheck {
    std::int32_t notes = 0;    // soundings judged
    std::int32_t correct = 0;  // soundings whose syllable arrived on the note, sound for sound
    std::vector<std::string> failures;  // "pass 1, order 3 row 16: heard ..." for the first few
};

// Judges every sounding of pass `pass` (all passes when -1) against the
// syllable letters meant for its note (`syllables[note]`; empty ones are
// not judged).
SungCheck CheckSungNotes(const Song* song, const Melody& melody, const std::vector<std::int32_t>& heard,
                         const std::vector<std::string>& syllables, const std::vector<TickRead>& reads,
                         std::int32_t pass);

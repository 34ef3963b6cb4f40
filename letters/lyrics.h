// Plain lyrics: one phrase per line, in ordinary spelling. Lines that are
// empty or a heading in brackets ("(chorus)", "[verse 2]") are skipped.
// Words are cut at spaces and hyphens; punctuation around them is kept in
// the line's text but not sung.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "letters/placement.h"

struct LyricSyllable {
    Syllable sounds;    // empty letters for lyrics that are only shown
    std::size_t begin;  // bytes of the line's text this syllable is written with
    std::size_t end;
};

struct LyricLine {
    std::string text;  // as shown (hyphens between syllables removed)
    std::vector<LyricSyllable> syllables;
};

// The lines of a lyric text: the text is split into lines and words only.
struct LyricWord {
    std::string spelling;
    std::size_t begin;  // in the line's text
};
struct LyricText {
    std::string text;
    std::vector<LyricWord> words;
};
std::vector<LyricText> SplitLyrics(const std::string& lyrics);

// Sings through the speech library (which must be open): every word's
// phonemes, cut into syllables.
std::vector<LyricLine> SyllablesOfLyrics(const std::vector<LyricText>& texts, const std::string& language);

// Lyrics whose syllables are marked by hyphens ("Hel-lo, I am a ti-ny
// voice,"), as kept for the stored song: only shown, never turned into
// letters, so no speech library is needed.
std::vector<LyricLine> HyphenatedLyrics(const std::string& lyrics);

// Which syllable each note sings: line by line, each line beginning with a
// new phrase of the melody. A line longer than its phrase goes on into the
// next phrase(s); a line shorter leaves the phrase's last notes without a
// syllable, unless the notes left are exactly as many as the next line's
// syllables (a phrase that holds two lines with no rest between them), or
// the phrases after it are too few for the rest of the lyrics: then the
// line follows straight on (a melody with few rests takes the lines one
// after another).
struct NoteLyric {
    std::int32_t line = -1;      // -1: no syllable
    std::int32_t syllable = -1;
};
// False (and `error` set) when the lyrics have more syllables than the
// melody can take.
bool AssignSyllables(const std::vector<std::vector<std::int32_t>>& phrases, std::size_t noteCount,
                     const std::vector<LyricLine>& lines, std::vector<NoteLyric>& notes, std::string& error);

// The karaoke model for the status line: which lyric line is heard at a
// song position and which of its syllables is being sung.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "letters/letter_timing.h"
#include "letters/lyrics.h"
#include "letters/melody.h"

struct Karaoke {
    std::vector<LyricLine> lines;
    // order * 256 + row -> the line heard there and the syllable sung
    // (-1 between notes: the line of the last note is still shown).
    std::unordered_map<std::int32_t, NoteLyric> atPosition;
};

Karaoke BuildKaraoke(const std::vector<LyricLine>& lines, const Melody& melody, const std::vector<NoteLyric>& notes,
                     const std::vector<TickRead>& reads);

// The line heard at the position, the sung syllable in brackets, at most
// `width` columns (a longer line is shown around the syllable). Empty
// where no lyric has been heard yet.
std::string KaraokeText(const Karaoke& karaoke, std::int32_t order, std::int32_t row, std::size_t width);

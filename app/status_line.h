// The optional status line under the banner: the audible time, order and
// row, and the letters being sung there, rewritten in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "letters/karaoke.h"
#include "module/song.h"

inline constexpr std::int64_t StatusIntervalMs = 100;  // at most ten rewrites a second

// Rows of the orders before `order` plus `row`: the song position counted in
// rows from its start, as the letter track counts it (two letters a row).
// An order naming a pattern the song does not have counts 64 rows.
std::int32_t AbsoluteRow(const Song* song, std::int32_t order, std::int32_t row);

// One line of fixed width (no "\r", no newline): time, order, row and the
// letters around letter index `letterIndex`, the pair of that row marked.
std::string FormatStatusLine(std::int32_t timeMs, std::int32_t order, std::int32_t row, std::int32_t letterIndex);

// The same line when the lyrics are known: time, order and row, then the
// lyric line being heard with the syllable being sung in brackets.
std::string FormatKaraokeLine(std::int32_t timeMs, std::int32_t order, std::int32_t row, const std::string& lyric);

struct StatusLine {
    const Karaoke* karaoke = nullptr;  // the lyrics, when known
    std::chrono::steady_clock::time_point lastShown{};
    std::string shown;  // what the console shows now; empty: nothing
};

// Rewrites the line when the interval has passed and the text changed.
void StatusLineUpdate(StatusLine& line, const Song* song);
// Removes the line, leaving the cursor at the start of the empty line.
void StatusLineClear(StatusLine& line);
// What clears a line of the status width (also written when a signal ends
// the program).
const char* StatusLineClearText();

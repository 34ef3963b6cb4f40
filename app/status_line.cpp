/*
 * Builds a fixed-width console line with the audible time, order and row, followed by either
 * letters from the letter track or the lyric line being heard, and redraws it in place with a
 * carriage return. StatusLineUpdate reads the audible block from the mixer, waits at least
 * StatusIntervalMs between draws and skips text that has not changed. StatusLine.shown records
 * what the console shows, so StatusLineClear knows whether there is anything to blank. AbsoluteRow
 * turns an order and row into rows from the song's start, and that count is doubled to index two
 * letters per row.
 */
#include "app/status_line.h"

#include <cstdio>

#include "mixer/render.h"
#include "player/letter_track.h"

namespace {

constexpr std::int32_t MissingPatternRows = 64;
constexpr std::int32_t LettersBefore = 6;  // sung just before the row's pair
constexpr std::int32_t LettersAfter = 8;   // coming after it
constexpr std::size_t StatusWidth = 60;    // every line is padded to this
constexpr std::size_t KaraokeWidth = 79;   // a lyric line gets the width of a terminal
constexpr std::size_t PositionWidth = 31;  // "   0:12.3  order   1  row  12  "

// Letters are the bytes 0x21..0x7F; beyond the text the buffer holds 0.
char ShownLetter(std::uint8_t letter) {
    if (letter == 0) return ' ';
    return letter < 0x7F ? static_cast<char>(letter) : '?';
}

std::string LetterWindow(std::int32_t letterIndex) {
    std::string window;
    // Six letters before, the pair and eight after make sixteen: letterIndex 20 reads letters 14
    // to 29, with brackets around 20 and 21.
    for (std::int32_t i = letterIndex - LettersBefore; i < letterIndex + 2 + LettersAfter; ++i) {
        if (i == letterIndex) window += '[';
        window += ShownLetter(LetterAt(i));
        if (i == letterIndex + 1) window += ']';
    }
    return window;
}

std::string ClearText() { return "\r" + std::string(KaraokeWidth, ' ') + "\r"; }

// Columns of UTF-8 text: every byte but the continuation bytes.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    // A byte whose top two bits are 10 continues a character, so "é" (two bytes) counts as one
    // column and the padding matches what the terminal shows.
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

std::string PositionText(std::int32_t timeMs, std::int32_t order, std::int32_t row) {
    // For example, 72345 ms is 723 tenths: 723/600 gives 1 minute, 72%60 gives 12 seconds and
    // 723%10 gives 3, so the line shows "1:12.3".
    const std::int32_t tenths = timeMs / 100;
    char text[64];
    std::snprintf(text, sizeof text, "%4d:%02d.%d  order %3d  row %3d  ", tenths / 600, tenths / 10 % 60, tenths % 10,
                  order, row);
    return text;
}

}  // namespace

std::int32_t AbsoluteRow(const Song* song, std::int32_t order, std::int32_t row) {
    if (song == nullptr) return row;
    std::int32_t rows = row;
    for (std::int32_t i = 0; i < order && i < 256; ++i) {
        const std::int32_t pattern = song->orders[i];
        // With no pattern table, or an index at or past patternCount, MissingPatternRows is added
        // instead of reading the table.
        const bool exists = song->patterns != nullptr && pattern < song->patternCount;
        rows += exists ? song->patterns[pattern].rowCount : MissingPatternRows;
    }
    return rows;
}

std::string FormatStatusLine(std::int32_t timeMs, std::int32_t order, std::int32_t row, std::int32_t letterIndex) {
    const std::int32_t tenths = timeMs / 100;
    char text[StatusWidth + 64];
    std::snprintf(text, sizeof text, "%4d:%02d.%d  order %3d  row %3d  sings %s", tenths / 600, tenths / 10 % 60,
                  tenths % 10, order, row, LetterWindow(letterIndex).c_str());
    std::string line(text);
    if (line.size() < StatusWidth) line.append(StatusWidth - line.size(), ' ');
    return line;
}

std::string FormatKaraokeLine(std::int32_t timeMs, std::int32_t order, std::int32_t row, const std::string& lyric) {
    std::string line = PositionText(timeMs, order, row) + lyric;
    const std::size_t columns = Columns(line);
    if (columns < KaraokeWidth) line.append(KaraokeWidth - columns, ' ');
    return line;
}

void StatusLineUpdate(StatusLine& line, const Song* song) {
    const auto now = std::chrono::steady_clock::now();
    // The first update always draws; later updates wait StatusIntervalMs after the last draw.
    if (!line.shown.empty() && now - line.lastShown < std::chrono::milliseconds(StatusIntervalMs)) return;
    const BlockInfo info = AudibleBlockInfo(song);  // the mixer thread writes these entries
    const std::int32_t order = info.order;
    const std::int32_t row = info.row;
    const std::string text =
        line.karaoke != nullptr
            ? FormatKaraokeLine(info.elapsedMs, order, row, KaraokeText(*line.karaoke, order, row, KaraokeWidth - PositionWidth))
            : FormatStatusLine(info.elapsedMs, order, row, 2 * AbsoluteRow(song, order, row));
    // Unchanged text is not rewritten and does not restart the interval.
    if (text == line.shown) return;
    std::fputs(("\r" + text).c_str(), stdout);
    std::fflush(stdout);
    line.shown = text;
    line.lastShown = now;
}

void StatusLineClear(StatusLine& line) {
    if (line.shown.empty()) return;
    std::fputs(ClearText().c_str(), stdout);
    std::fflush(stdout);
    line.shown.clear();
}

const char* StatusLineClearText() {
    // Built once on the first call; the pointer stays valid for the rest of the program.
    static const std::string text = ClearText();
    return text.c_str();
}

#include "app/status_line.h"

#include <cstdio>

#include "mixer/render.h"
#include "player/letter_track.h"

namespace {

constexpr std::int32_t MissingPatternRows = 64;
constexpr std::int32_t LettersBefore = 6;  // sung just before the row's pair
constexpr std::int32_t LettersAfter = 8;   // coming after it
constexpr std::size_t StatusWidth = 60;    // every line is padded to this

// Letters are the bytes 0x21..0x7F; beyond the text the buffer holds 0.
char ShownLetter(std::uint8_t letter) {
    if (letter == 0) return ' ';
    return letter < 0x7F ? static_cast<char>(letter) : '?';
}

std::string LetterWindow(std::int32_t letterIndex) {
    std::string window;
    for (std::int32_t i = letterIndex - LettersBefore; i < letterIndex + 2 + LettersAfter; ++i) {
        if (i == letterIndex) window += '[';
        window += ShownLetter(LetterAt(i));
        if (i == letterIndex + 1) window += ']';
    }
    return window;
}

std::string ClearText() { return "\r" + std::string(StatusWidth, ' ') + "\r"; }

}  // namespace

std::int32_t AbsoluteRow(const Song* song, std::int32_t order, std::int32_t row) {
    if (song == nullptr) return row;
    std::int32_t rows = row;
    for (std::int32_t i = 0; i < order && i < 256; ++i) {
        const std::int32_t pattern = song->orders[i];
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

void StatusLineUpdate(StatusLine& line, const Song* song) {
    const auto now = std::chrono::steady_clock::now();
    if (!line.shown.empty() && now - line.lastShown < std::chrono::milliseconds(StatusIntervalMs)) return;
    const BlockInfo info = AudibleBlockInfo(song);  // the mixer thread writes these entries
    const std::int32_t letterIndex = 2 * AbsoluteRow(song, info.order, info.row);
    const std::string text = FormatStatusLine(info.elapsedMs, info.order, info.row, letterIndex);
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
    static const std::string text = ClearText();
    return text.c_str();
}

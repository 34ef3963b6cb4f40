/*
 * Lays out a letter string in lines of sixteen letters, as four groups of four, with a blank line
 * before every eighth line.
 */
#include "letters/letter_text.h"

namespace {

constexpr std::size_t LettersPerGroup = 4;
constexpr std::size_t GroupsPerLine = 4;
constexpr std::size_t LinesPerBlock = 8;

}  // namespace

std::string FormatLetterText(const std::string& letters) {
    const std::size_t last = letters.find_last_not_of('-');
    // The used part ends after the last letter that is not '-'. With 17 used letters, two lines
    // are written, and the second is padded with '-'.
    const std::size_t used = last == std::string::npos ? 0 : last + 1;
    const std::size_t perLine = LettersPerGroup * GroupsPerLine;
    std::string text;
    for (std::size_t line = 0; line * perLine < used; ++line) {
        if (line > 0 && line % LinesPerBlock == 0) text += '\n';
        for (std::size_t g = 0; g < GroupsPerLine; ++g) {
            if (g > 0) text += ' ';
            for (std::size_t k = 0; k < LettersPerGroup; ++k) {
                const std::size_t i = line * perLine + g * LettersPerGroup + k;
                text += i < letters.size() ? letters[i] : '-';
            }
        }
        text += '\n';
    }
    return text;
}

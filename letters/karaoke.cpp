/*
 * Builds a per-row lookup of the lyric line heard and the syllable sung, then renders it for the
 * status line. BuildKaraoke walks the recorded ticks three times so that every tick gets a line,
 * and it keeps the value of each row's tick 0. KaraokeText brackets the sung syllable and cuts a
 * window counted in UTF-8 code points.
 */
#include "letters/karaoke.h"

namespace {

// The key is unique while row stays below 256.
std::int32_t PositionKey(std::int32_t order, std::int32_t row) { return order * 256 + row; }

bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t Columns(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) n += StartsCodePoint(c) ? 1 : 0;
    return n;
}

// The part of `text` from code point `from` on, at most `count` code points.
std::string Window(const std::string& text, std::size_t from, std::size_t count) {
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes share the column of their lead byte, and those at the very start are
        // skipped, so a window never splits a code point.
        if (StartsCodePoint(text[i]) && i > 0) ++column;
        if (i == 0 && !StartsCodePoint(text[i])) continue;
        if (column >= from && column < from + count) out += text[i];
    }
    return out;
}

}  // namespace

// Between notes the line of the next note is shown, unmarked, so that a
// line can be read before it is sung; after the last note its line stays.
Karaoke BuildKaraoke(const std::vector<LyricLine>& lines, const Melody& melody, const std::vector<NoteLyric>& notes,
                     const std::vector<TickRead>& reads) {
    std::vector<NoteLyric> heard(reads.size());
    for (const NoteSounding& s : melody.soundings) {
        const NoteLyric& n = notes[static_cast<std::size_t>(s.note)];
        for (std::size_t t = s.first; t < s.end && n.line >= 0; ++t) heard[t] = n;
    }
    NoteLyric next{};
    for (std::size_t t = reads.size(); t-- > 0;) {
        if (heard[t].line >= 0) next = heard[t];
        else heard[t] = {next.line, -1};
    }
    NoteLyric last{};
    Karaoke karaoke{lines, {}};
    for (std::size_t t = 0; t < reads.size(); ++t) {
        if (heard[t].line >= 0) last = heard[t];
        else heard[t] = {last.line, -1};
        // Only tick 0 is stored, and a later pass over the same order and row overwrites an
        // earlier one.
        if (reads[t].tick == 0) karaoke.atPosition[PositionKey(reads[t].order, reads[t].row)] = heard[t];
    }
    return karaoke;
}

std::string KaraokeText(const Karaoke& karaoke, std::int32_t order, std::int32_t row, std::size_t width) {
    const auto found = karaoke.atPosition.find(PositionKey(order, row));
    if (found == karaoke.atPosition.end() || found->second.line < 0) return "";
    const LyricLine& line = karaoke.lines[static_cast<std::size_t>(found->second.line)];
    const std::int32_t s = found->second.syllable;
    // A between-notes value (syllable -1) shows the plain line from its start.
    if (s < 0 || static_cast<std::size_t>(s) >= line.syllables.size()) return Window(line.text, 0, width);
    const LyricSyllable& syllable = line.syllables[static_cast<std::size_t>(s)];
    const std::string marked = line.text.substr(0, syllable.begin) + "[" +
                               line.text.substr(syllable.begin, syllable.end - syllable.begin) + "]" +
                               line.text.substr(syllable.end);
    const std::size_t total = Columns(marked);
    if (total <= width) return marked;
    const std::size_t at = Columns(line.text.substr(0, syllable.begin));
    // The window starts a third of the width before the syllable and is pulled back so that it
    // ends at the text's end. With width 30, 50 columns and the syllable at 40, this gives 30 and
    // then 20, so columns 20..49 are shown.
    const std::size_t from = at > width / 3 ? at - width / 3 : 0;
    return Window(marked, total - from < width ? total - width : from, width);
}

/*
 * Turns lyric text into lines of syllables, each with a byte span in its line, and assigns the
 * syllables to melody notes. Lines are trimmed and headings are dropped. SyllablesOfLyrics
 * syllabifies words through phonemes from the speech code, and HyphenatedLyrics takes syllables
 * from hyphens in the text. AssignSyllables then places the syllables, phrase by phrase, onto note
 * indices.
 */
#include "letters/lyrics.h"

#include <cctype>
#include <cstring>

#include "letters/speech.h"
#include "letters/syllables.h"

namespace {

// Every byte from 0x80 up counts, so UTF-8 letters stay inside words.
bool IsWordByte(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80 || c == '\''; }

std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool IsHeading(const std::string& line) {
    // The line must not be empty; RawLines tests for emptiness first.
    return (line.front() == '(' && line.back() == ')') || (line.front() == '[' && line.back() == ']');
}

// Words: runs of letters, digits and inner apostrophes; hyphens and every
// other mark separate them.
std::vector<LyricWord> WordsOf(const std::string& text) {
    std::vector<LyricWord> words;
    std::size_t i = 0;
    while (i < text.size()) {
        // An apostrophe cannot start a word, and trailing ones are cut below, so "'tis" gives tis
        // and "rock'n'roll'" gives rock'n'roll. The recorded begin is the byte offset in the line.
        if (!IsWordByte(static_cast<unsigned char>(text[i])) || text[i] == '\'') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsWordByte(static_cast<unsigned char>(text[j]))) ++j;
        std::size_t end = j;
        while (end > i && text[end - 1] == '\'') --end;
        words.push_back({text.substr(i, end - i), i});
        i = j;
    }
    return words;
}

std::vector<std::string> RawLines(const std::string& lyrics) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The piece after the last newline is read too, and the break stops the loop there.
    while (start <= lyrics.size()) {
        const std::size_t end = lyrics.find('\n', start);
        const std::string line = Trim(lyrics.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!line.empty() && !IsHeading(line)) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitAtSpaces(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t space = s.find(' ', start);
        const std::size_t end = space == std::string::npos ? s.size() : space;
        // Empty parts from repeated spaces are skipped.
        if (end > start) parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The words are read together, so that short words take the form they have
// in a sentence ("a" as in "a song", not the name of the letter). Where the
// library reads some word as several (a number), each word is read alone.
std::vector<std::string> PhonemesOfWords(const LyricText& t) {
    std::string joined;
    for (const LyricWord& w : t.words) joined += w.spelling + " ";
    std::vector<std::string> phonemes = SplitAtSpaces(WordPhonemes(joined));
    // The joined reading is used only when it gives one space-separated part per word.
    if (phonemes.size() == t.words.size()) return phonemes;
    phonemes.clear();
    for (const LyricWord& w : t.words) phonemes.push_back(WordPhonemes(w.spelling));
    return phonemes;
}

std::size_t CountSyllables(const std::vector<LyricLine>& lines) {
    std::size_t count = 0;
    for (const LyricLine& l : lines) count += l.syllables.size();
    return count;
}

}  // namespace

std::vector<LyricText> SplitLyrics(const std::string& lyrics) {
    std::vector<LyricText> texts;
    for (const std::string& line : RawLines(lyrics)) {
        LyricText t{line, WordsOf(line)};
        // Lines without words, such as punctuation only, are left out.
        if (!t.words.empty()) texts.push_back(t);
    }
    return texts;
}

std::vector<LyricLine> SyllablesOfLyrics(const std::vector<LyricText>& texts, const std::string& language) {
    std::vector<LyricLine> lines;
    for (const LyricText& t : texts) {
        LyricLine line{t.text, {}};
        const std::vector<std::string> phonemes = PhonemesOfWords(t);
        for (std::size_t i = 0; i < t.words.size(); ++i) {
            const LyricWord& w = t.words[i];
            const std::vector<Syllable> syllables = SyllablesOfPhonemes(language, phonemes[i]);
            // The spelling is split into as many parts as there are syllables. Each part's offsets
            // are moved by the word's begin so that they become offsets in the line.
            const auto parts = SplitSpelling(w.spelling, syllables.size());
            for (std::size_t k = 0; k < syllables.size(); ++k) {
                line.syllables.push_back({syllables[k], w.begin + parts[k].first, w.begin + parts[k].second});
            }
        }
        if (!line.syllables.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<LyricLine> HyphenatedLyrics(const std::string& lyrics) {
    std::vector<LyricLine> lines;
    for (const std::string& raw : RawLines(lyrics)) {
        LyricLine line;
        std::size_t syllableStart = std::string::npos;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A hyphen only counts inside a word. Elsewhere it is not a word byte and stays in the
            // text, so "sing-ing now" becomes "singing now" with spans 0..4, 4..7 and 8..11.
            const bool hyphenInWord = raw[i] == '-' && syllableStart != std::string::npos;
            const bool wordByte = IsWordByte(static_cast<unsigned char>(raw[i]));
            if ((hyphenInWord || !wordByte) && syllableStart != std::string::npos) {
                line.syllables.push_back({Syllable{"", -1}, syllableStart, line.text.size()});
                syllableStart = std::string::npos;
            }
            if (hyphenInWord) continue;
            if (wordByte && syllableStart == std::string::npos) syllableStart = line.text.size();
            line.text += raw[i];
        }
        if (syllableStart != std::string::npos) line.syllables.push_back({Syllable{"", -1}, syllableStart, line.text.size()});
        if (!line.syllables.empty()) lines.push_back(line);
    }
    return lines;
}

namespace {

// The notes of every phrase from `first` on.
std::size_t NotesFrom(const std::vector<std::vector<std::int32_t>>& phrases, std::size_t first) {
    std::size_t notes = 0;
    for (std::size_t p = first; p < phrases.size(); ++p) notes += phrases[p].size();
    return notes;
}

std::size_t SyllablesFrom(const std::vector<LyricLine>& lines, std::size_t first) {
    std::size_t syllables = 0;
    for (std::size_t l = first; l < lines.size(); ++l) syllables += lines[l].syllables.size();
    return syllables;
}

// A line moves on to the next phrase unless it exactly fills what is left of
// the current one, or the phrases after it could not hold the rest of the
// lyrics (a melody with few rests, such as a module's lead channel, then
// takes the words line after line).
bool StartsNextPhrase(const std::vector<std::vector<std::int32_t>>& phrases, std::size_t phrase, std::size_t used,
                      std::size_t lineSyllables, std::size_t syllablesLeft) {
    // If nothing has been taken yet, the line already starts a fresh phrase.
    if (used == 0 || phrase >= phrases.size()) return false;
    // Example: phrases have 8, 6 and 6 notes, and 5 of phrase 0 are taken. A 4-syllable line skips
    // the 3 notes left when 10 syllables remain, because 12 notes follow. When 13 remain, it
    // spills 3 syllables into phrase 0 and 1 into phrase 1.
    if (phrases[phrase].size() - used == lineSyllables) return false;
    return NotesFrom(phrases, phrase + 1) >= syllablesLeft;
}

}  // namespace

bool AssignSyllables(const std::vector<std::vector<std::int32_t>>& phrases, std::size_t noteCount,
                     const std::vector<LyricLine>& lines, std::vector<NoteLyric>& notes, std::string& error) {
    // Notes that no syllable reaches keep the NoteLyric default.
    notes.assign(noteCount, NoteLyric{});
    // This check, together with StartsNextPhrase skipping notes only when later phrases hold every
    // remaining syllable, keeps enough notes ahead of each syllable, so phrase stays in range.
    if (SyllablesFrom(lines, 0) > NotesFrom(phrases, 0)) {
        error = "the lyrics are too long for the song: " + std::to_string(CountSyllables(lines)) + " syllables in " +
                std::to_string(lines.size()) + " lines, but the melody has " + std::to_string(NotesFrom(phrases, 0)) +
                " notes in " + std::to_string(phrases.size()) + " phrases";
        return false;
    }
    std::size_t phrase = 0, used = 0;  // notes of `phrase` already taken
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::size_t count = lines[l].syllables.size();
        if (StartsNextPhrase(phrases, phrase, used, count, SyllablesFrom(lines, l))) {
            ++phrase;
            used = 0;
        }
        for (std::size_t s = 0; s < count; ++s) {
            // This also steps over empty phrases.
            while (phrase < phrases.size() && used == phrases[phrase].size()) {
                ++phrase;
                used = 0;
            }
            // Phrases hold note indices, which must be below noteCount.
            notes[static_cast<std::size_t>(phrases[phrase][used++])] = {static_cast<std::int32_t>(l),
                                                                         static_cast<std::int32_t>(s)};
        }
    }
    return true;
}

/*
 * Turns the IPA that the speech library gives for a word into sung syllables, and cuts the written
 * word into as many byte ranges for display. SyllablesOfPhonemes splits the IPA at spaces. For
 * each part, PhonemeTokens reads code points and keeps tied phonemes together, UnitsOf maps them
 * through the language's phoneme table and merges vowel pairs into one nucleus, and
 * SyllablesOfWord cuts between vowels before Build writes each syllable's letters. SplitSpelling
 * works on the spelling alone and shares no state with this path.
 */
#include "letters/syllables.h"

#include <cstdint>
#include <cstring>

#include "letters/phoneme_table.h"

namespace {

// One sound in phoneme letters; a merged diphthong is a single Vowel unit.
struct Unit {
    std::string letters;
    SoundKind kind;
};

// One code point from UTF-8; a broken sequence is taken byte by byte.
std::size_t NextCodePoint(const std::string& s, std::size_t at, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b = byte(at);
    // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, anything else
    // 1; for 0xC3, 0xC3 >> 5 == 6 gives 2 bytes, and the mask 0x7F >> 2 keeps its low five bits.
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is read as a single byte.
    if (at + length > s.size()) length = 1;
    code = length == 1 ? b : static_cast<std::uint32_t>(b & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
    return length;
}

// The phonemes of one spoken word: code points, '^' joining tied ones.
std::vector<std::string> PhonemeTokens(const std::string& ipa) {
    std::vector<std::string> tokens;
    bool tie = false;
    for (std::size_t at = 0; at < ipa.size();) {
        std::uint32_t code = 0;
        const std::size_t length = NextCodePoint(ipa, at, code);
        const std::string text = ipa.substr(at, length);
        at += length;
        if (code == '^') {
            // A tie before any phoneme is dropped; the flag stays set over skipped code points
            // such as stress marks, so the tie reaches the next phoneme.
            tie = !tokens.empty();
            continue;
        }
        if (!IsPhonemeCodePoint(code)) continue;
        if (tie) tokens.back() += "^" + text;
        else tokens.push_back(text);
        tie = false;
    }
    return tokens;
}

bool IsCloseVowelLetter(char c) { return c == 'i' || c == 'j' || c == 'u' || c == 'y'; }

// A vowel after the nucleus is its glide: i is written j.
std::string AsGlide(const std::string& letters) {
    std::string out = letters;
    for (char& c : out) {
        if (c == 'i') c = 'j';
    }
    return out;
}

void AppendUnit(std::vector<Unit>& units, const PhonemeLetters& p, bool tied) {
    // A phoneme whose table entry has no letters is silent and adds no unit.
    if (p.letters[0] == '\0') return;
    Unit unit{p.letters, p.kind};
    // Two vowels in a row make one nucleus when they are tied or the second
    // is a close vowel (a diphthong the library wrote without a tie).
    if (unit.kind == SoundKind::Vowel && !units.empty() && units.back().kind == SoundKind::Vowel &&
        (tied || IsCloseVowelLetter(unit.letters[0]))) {
        // For example, vowel "a" followed by "i" becomes the single nucleus "aj".
        units.back().letters += AsGlide(unit.letters);
        return;
    }
    units.push_back(unit);
}

std::vector<Unit> UnitsOf(const std::string& language, const std::string& ipa) {
    std::vector<Unit> units;
    for (const std::string& token : PhonemeTokens(ipa)) {
        // The whole tied token is looked up first; only when the table lacks it are its parts
        // looked up one by one, and every part after the first counts as tied.
        if (const PhonemeLetters* whole = LettersOfPhoneme(language, token)) {
            AppendUnit(units, *whole, false);
            continue;
        }
        std::size_t start = 0;
        bool first = true;
        while (start <= token.size()) {
            const std::size_t tie = token.find('^', start);
            const std::string part = token.substr(start, tie == std::string::npos ? std::string::npos : tie - start);
            // A part the table does not know is skipped without ending the token.
            if (const PhonemeLetters* p = LettersOfPhoneme(language, part)) AppendUnit(units, *p, !first);
            first = false;
            if (tie == std::string::npos) break;
            start = tie + 1;
        }
    }
    return units;
}

bool IsLiquidOrGlide(char c) { return c == 'r' || c == 'l' || c == 'j' || c == 'u'; }

// Two consonants that can begin a syllable together.
bool CanStartSyllable(const std::string& first, const std::string& second) {
    if (first.size() != 1 || second.size() != 1) return false;
    const char a = first[0], b = second[0];
    // After s, any of p t k m n l u may follow. Otherwise the second sound must be r, l, j or u,
    // and the first must not be one of these, m, n or h: "vr" passes, "nr" does not.
    if (a == 's') return std::strchr("ptkmnlu", b) != nullptr;
    return IsLiquidOrGlide(b) && !IsLiquidOrGlide(a) && a != 'm' && a != 'n' && a != 'h';
}

// How many of the consonants between two vowels begin the second syllable.
std::size_t OnsetLength(const std::vector<Unit>& units, std::size_t from, std::size_t to) {
    const std::size_t count = to - from;
    // Only the last two consonants of the gap are tested. In "str", "tr" can start a syllable, so
    // s stays with the syllable before.
    if (count >= 2 && CanStartSyllable(units[to - 2].letters, units[to - 1].letters)) return 2;
    // Two vowel units with nothing between them (not merged into a diphthong) are cut right at the
    // second vowel.
    return count == 0 ? 0 : 1;
}

// Repeated sounds (the ll of "fjellet", an i before its glide) sing once.
bool SameSound(char a, char b) {
    // j counts as i and z as v, so "ij" is written "i". The test runs across unit borders, so two
    // l units give one l.
    const auto cls = [](char c) { return c == 'j' ? 'i' : c == 'z' ? 'v' : c; };
    return cls(a) == cls(b);
}

Syllable Build(const std::vector<Unit>& units, std::size_t from, std::size_t to) {
    Syllable s{"", -1};
    for (std::size_t i = from; i < to; ++i) {
        for (std::size_t k = 0; k < units[i].letters.size(); ++k) {
            const char c = units[i].letters[k];
            if (!s.letters.empty() && SameSound(s.letters.back(), c)) continue;
            // The nucleus is the index of the first vowel letter written; it stays -1 in a
            // syllable without a vowel.
            if (units[i].kind == SoundKind::Vowel && k == 0 && s.nucleus < 0) s.nucleus = static_cast<std::int32_t>(s.letters.size());
            s.letters += c;
        }
    }
    return s;
}

void SyllablesOfWord(const std::vector<Unit>& units, std::vector<Syllable>& out) {
    std::vector<std::size_t> vowels;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].kind == SoundKind::Vowel) vowels.push_back(i);
    }
    if (units.empty()) return;
    if (vowels.empty()) {
        out.push_back(Build(units, 0, units.size()));
        return;
    }
    std::size_t start = 0;
    // Each cut falls inside the gap between two neighbouring vowels. For units k a t a, the vowels
    // are at 1 and 3, the onset is 1 and the cut is 2, giving "ka" and "ta".
    for (std::size_t v = 0; v + 1 < vowels.size(); ++v) {
        const std::size_t gapFrom = vowels[v] + 1, gapTo = vowels[v + 1];
        const std::size_t cut = gapTo - OnsetLength(units, gapFrom, gapTo);
        out.push_back(Build(units, start, cut));
        start = cut;
    }
    out.push_back(Build(units, start, units.size()));
}

// Every byte of a non-ASCII character counts as a vowel, so a multibyte letter forms one run.
bool IsSpellingVowel(unsigned char c) { return std::strchr("aeiouyAEIOUY", c) != nullptr || c >= 0x80; }

std::vector<std::pair<std::size_t, std::size_t>> EqualParts(const std::string& word, std::size_t count) {
    std::vector<std::size_t> starts;  // code point starts
    for (std::size_t i = 0; i < word.size(); ++i) {
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (std::size_t k = 0; k < count; ++k) {
        // Code points are shared out evenly: 5 code points in 2 parts give [0,2) and [2,5). With
        // more parts than code points, the first parts come out empty.
        const std::size_t a = starts.size() * k / count, b = starts.size() * (k + 1) / count;
        parts.emplace_back(a < starts.size() ? starts[a] : word.size(), b < starts.size() ? starts[b] : word.size());
    }
    return parts;
}

}  // namespace

std::vector<Syllable> SyllablesOfPhonemes(const std::string& language, const std::string& ipa) {
    std::vector<Syllable> syllables;
    std::size_t start = 0;
    // An empty IPA string, or an empty piece after a trailing space, yields no units and so adds
    // no syllable.
    while (start <= ipa.size()) {
        const std::size_t space = ipa.find(' ', start);
        SyllablesOfWord(UnitsOf(language, ipa.substr(start, space == std::string::npos ? std::string::npos : space - start)),
                        syllables);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return syllables;
}

std::vector<std::pair<std::size_t, std::size_t>> SplitSpelling(const std::string& word, std::size_t count) {
    if (count == 0) return {};
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // vowel runs
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (!IsSpellingVowel(static_cast<unsigned char>(word[i]))) continue;
        if (!groups.empty() && groups.back().second == i) groups.back().second = i + 1;
        else groups.emplace_back(i, i + 1);
    }
    // A lone final e is dropped only while there are more vowel groups than syllables, so "make"
    // with count 1 loses its e.
    const bool silentE = groups.size() > count && groups.back().second == word.size() &&
                         groups.back().second - groups.back().first == 1 && (word.back() == 'e' || word.back() == 'E');
    if (silentE) groups.pop_back();
    if (groups.size() < count) return EqualParts(word, count);
    // Surplus groups are folded from the end: the second-to-last group stretches over the last.
    while (groups.size() > count) {
        groups[groups.size() - 2].second = groups.back().second;
        groups.pop_back();
    }
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t start = 0;
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
        const std::size_t consonants = groups[g + 1].first - groups[g].second;
        // One consonant goes with the next part; of two or more, the first stays behind. In
        // "little", the groups i and e have three consonants between them, so the cut is at byte
        // 3: "lit" and "tle".
        const std::size_t cut = consonants <= 1 ? groups[g].second : groups[g].second + 1;
        parts.emplace_back(start, cut);
        start = cut;
    }
    parts.emplace_back(start, word.size());
    return parts;
}

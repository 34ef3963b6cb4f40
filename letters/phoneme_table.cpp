#include "letters/phoneme_table.h"

#include <cstring>

namespace {

struct Entry {
    const char* ipa;
    PhonemeLetters letters;
};

constexpr SoundKind V = SoundKind::Vowel;
constexpr SoundKind C = SoundKind::Consonant;

// Shared by every language. Vowels by their place: front unrounded e/i,
// front rounded y, open front 1 (cat), central and mid rounded 2 (the, ø),
// open back rounded 3 (saw, å), back o/u, open a.
const Entry BaseTable[] = {
    {"a", {"a", V}},  {"ɑ", {"a", V}},  {"ʌ", {"a", V}},  {"ɐ", {"2", V}},  {"æ", {"1", V}},  {"ɶ", {"1", V}},
    {"ɛ", {"e", V}},  {"e", {"e", V}},  {"ə", {"2", V}},  {"ɜ", {"2", V}},  {"ɚ", {"2", V}},  {"ɘ", {"2", V}},
    {"ɵ", {"2", V}},  {"ø", {"2", V}},  {"œ", {"2", V}},  {"i", {"i", V}},  {"ɪ", {"i", V}},  {"ɨ", {"i", V}},
    {"y", {"y", V}},  {"ʏ", {"y", V}},  {"ʉ", {"y", V}},  {"u", {"u", V}},  {"ʊ", {"u", V}},  {"ɯ", {"u", V}},
    {"o", {"o", V}},  {"ɤ", {"o", V}},  {"ɔ", {"3", V}},  {"ɒ", {"3", V}},
    // Diphthongs whose start the voice has on its own.
    {"ə^ʊ", {"o", V}}, {"o^ʊ", {"o", V}},
    // The diphthong of "boy" starts nearer the voice's o than its open 3,
    // as the stored song's own lyrics sing it ("vojs").
    {"ɔ^ɪ", {"oj", V}},
    {"p", {"p", C}},  {"b", {"b", C}},  {"t", {"t", C}},  {"d", {"d", C}},  {"k", {"k", C}},  {"g", {"g", C}},
    {"ɡ", {"g", C}},  {"f", {"f", C}},  {"v", {"v", C}},  {"s", {"s", C}},  {"z", {"z", C}},  {"h", {"h", C}},
    {"m", {"m", C}},  {"n", {"n", C}},  {"l", {"l", C}},  {"r", {"r", C}},  {"j", {"j", C}},  {"w", {"u", C}},
    {"ŋ", {"n", C}},  {"ɲ", {"n", C}},  {"ɳ", {"n", C}},  {"ɹ", {"r", C}},  {"ɾ", {"r", C}},  {"ʁ", {"r", C}},
    {"ʀ", {"r", C}},  {"ɻ", {"r", C}},  {"ɽ", {"r", C}},  {"ʃ", {"s", C}},  {"ʒ", {"z", C}},  {"θ", {"t", C}},
    {"ð", {"d", C}},  {"ç", {"h", C}},  {"x", {"h", C}},  {"χ", {"h", C}},  {"ɦ", {"h", C}},  {"ɣ", {"g", C}},
    {"ʝ", {"j", C}},  {"ɕ", {"s", C}},  {"ʂ", {"s", C}},  {"ʐ", {"z", C}},  {"ɧ", {"s", C}},  {"ʋ", {"v", C}},
    {"β", {"b", C}},  {"ɸ", {"f", C}},  {"ɫ", {"l", C}},  {"ʎ", {"l", C}},  {"ɭ", {"l", C}},  {"ɖ", {"d", C}},
    {"ʈ", {"t", C}},  {"c", {"k", C}},  {"ɟ", {"g", C}},  {"q", {"k", C}},  {"ʍ", {"u", C}},  {"ʔ", {"", C}},
    {"?", {"", C}},
    // Affricates and tied consonants.
    {"t^ʃ", {"ts", C}}, {"d^ʒ", {"dz", C}}, {"t^s", {"ts", C}}, {"d^z", {"dz", C}}, {"p^f", {"pf", C}},
    {"s^x", {"s", C}},  {"t^ɕ", {"ts", C}}, {"d^ʑ", {"dz", C}},
};

// English: the tapped t of "little" is nearest to d.
const Entry EnglishTable[] = {{"ɾ", {"d", C}}};
// Danish: its open-mid back vowel (written o before m) is nearest to å.
const Entry DanishTable[] = {{"ʌ", {"3", V}}};

struct Language {
    const char* code;
    const Entry* entries;
    std::size_t count;
};

const Language Languages[] = {
    {"en", EnglishTable, sizeof EnglishTable / sizeof EnglishTable[0]},
    {"da", DanishTable, sizeof DanishTable / sizeof DanishTable[0]},
};

const PhonemeLetters* Find(const Entry* entries, std::size_t count, const std::string& ipa) {
    for (std::size_t i = 0; i < count; ++i) {
        if (ipa == entries[i].ipa) return &entries[i].letters;
    }
    return nullptr;
}

std::string BaseLanguage(const std::string& language) { return language.substr(0, language.find('-')); }

}  // namespace

const PhonemeLetters* LettersOfPhoneme(const std::string& language, const std::string& ipa) {
    const std::string base = BaseLanguage(language);
    for (const Language& l : Languages) {
        if (base != l.code) continue;
        if (const PhonemeLetters* found = Find(l.entries, l.count, ipa)) return found;
    }
    return Find(BaseTable, sizeof BaseTable / sizeof BaseTable[0], ipa);
}

bool IsPhonemeCodePoint(std::uint32_t c) {
    if (c <= 0x20 || c == '^' || c == '\'' || c == ',' || c == '-' || c == '_') return false;
    if (c == 0x02C8 || c == 0x02CC || c == 0x02D0 || c == 0x02D1) return false;  // stress and length marks
    if (c >= 0x0300 && c <= 0x036F) return false;                                  // combining diacritics
    if (c == 0x200D) return false;                                                 // zero-width joiner
    return true;
}

// The one table from the speech library's phonemes (IPA, as UTF-8) to the
// 23 phoneme letters of the voice. See data/README.md ("Phonemes from
// words") for the choices: diphthongs become two letters, affricates two
// consonants, sounds without a phoneme of their own the nearest one.
#pragma once

#include <cstdint>
#include <string>

enum class SoundKind { Consonant, Vowel };

struct PhonemeLetters {
    const char* letters;  // "" drops the sound (a glottal stop, a stress mark)
    SoundKind kind;
};

// The letters of one IPA phoneme in `language` (a voice name such as "en",
// "nb", "sv-se"; only the part before the first '-' counts): a single code
// point, or code points tied into one phoneme ("t^ʃ", "a^ɪ"). Null when the
// table has no entry for it.
const PhonemeLetters* LettersOfPhoneme(const std::string& language, const std::string& ipa);

// A code point that names a phoneme of its own (not a stress or length mark
// or a combining diacritic).
bool IsPhonemeCodePoint(std::uint32_t codePoint);

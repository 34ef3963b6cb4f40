// The grapheme-to-phoneme step: words in ordinary spelling to IPA, by the
// speech library (libespeak-ng). Builds without the library (the Windows
// program, a system without the package) keep the functions and report
// that lyrics are not supported.
#pragma once

#include <string>

inline constexpr const char* DefaultLanguage = "en";

enum class SpeechStatus { Ready, Missing, UnknownLanguage };

// Loads the library's data (once: it stays loaded until the program ends,
// as the library cannot be loaded again after a release) and selects the
// language, a voice name such as "en", "nb", "da", "sv", "de". Anything but
// Ready comes with a one-line reason.
SpeechStatus OpenSpeech(const std::string& language, std::string& error);

// The phonemes of one word in IPA (UTF-8); '^' ties the code points of one
// phoneme, a space separates the words a token may read as ("2026").
std::string WordPhonemes(const std::string& word);

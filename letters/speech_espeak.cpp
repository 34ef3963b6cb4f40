// The speech library in use: libespeak-ng's text-to-phonemes, without audio.
#include <espeak-ng/speak_lib.h>

#include "letters/speech.h"

namespace {

constexpr int TieCharacter = '^';
constexpr int PhonemeMode = espeakPHONEMES_IPA | espeakPHONEMES_TIE | (TieCharacter << 8);
bool opened = false;

}  // namespace

SpeechStatus OpenSpeech(const std::string& language, std::string& error) {
    if (!opened) {
        if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0) {
            error = "the speech library's data cannot be loaded (is espeak-ng-data installed?)";
            return SpeechStatus::Missing;
        }
        opened = true;
    }
    if (espeak_SetVoiceByName(language.c_str()) != EE_OK) {
        error = "--language: '" + language + "' is not a language of the speech library (try en, nb, da, sv, de)";
        return SpeechStatus::UnknownLanguage;
    }
    return SpeechStatus::Ready;
}

std::string WordPhonemes(const std::string& word) {
    std::string ipa;
    const void* text = word.c_str();
    while (text != nullptr) {
        const char* phonemes = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, PhonemeMode);
        if (phonemes == nullptr) break;
        if (!ipa.empty()) ipa += ' ';
        ipa += phonemes;
    }
    return ipa;
}

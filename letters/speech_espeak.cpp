// The speech library in use: libespeak-ng's text-to-phonemes, without audio.
// The library is opened at run time, the first time lyrics are read: it
// links some thirty further libraries (audio codecs, the sound server's
// client, X11), which every start of the player would otherwise load and
// keep resident although only --lyrics needs them.
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include "letters/speech.h"

namespace {

constexpr const char* LibraryName = "libespeak-ng.so.1";
constexpr int TieCharacter = '^';
constexpr int PhonemeMode = espeakPHONEMES_IPA | espeakPHONEMES_TIE | (TieCharacter << 8);

// The three entry points used, taken from the library once it is open.
struct SpeechLibrary {
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_TextToPhonemes) textToPhonemes = nullptr;
};
SpeechLibrary library;
bool opened = false;

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

bool LoadLibrary(std::string& error) {
    void* handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = std::string("the speech library cannot be loaded (") + LibraryName + "; is libespeak-ng1 installed?)";
        return false;
    }
    if (Resolve(handle, "espeak_Initialize", library.initialize) &&
        Resolve(handle, "espeak_SetVoiceByName", library.setVoiceByName) &&
        Resolve(handle, "espeak_TextToPhonemes", library.textToPhonemes)) {
        return true;
    }
    error = std::string("the speech library ") + LibraryName + " lacks the text-to-phonemes functions";
    dlclose(handle);
    return false;
}

}  // namespace

SpeechStatus OpenSpeech(const std::string& language, std::string& error) {
    if (!opened) {
        if (!LoadLibrary(error)) return SpeechStatus::Missing;
        if (library.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0) {
            error = "the speech library's data cannot be loaded (is espeak-ng-data installed?)";
            return SpeechStatus::Missing;
        }
        opened = true;
    }
    if (library.setVoiceByName(language.c_str()) != EE_OK) {
        error = "--language: '" + language + "' is not a language of the speech library (try en, nb, da, sv, de)";
        return SpeechStatus::UnknownLanguage;
    }
    return SpeechStatus::Ready;
}

std::string WordPhonemes(const std::string& word) {
    std::string ipa;
    if (!opened) return ipa;
    const void* text = word.c_str();
    while (text != nullptr) {
        const char* phonemes = library.textToPhonemes(&text, espeakCHARS_UTF8, PhonemeMode);
        if (phonemes == nullptr) break;
        if (!ipa.empty()) ipa += ' ';
        ipa += phonemes;
    }
    return ipa;
}

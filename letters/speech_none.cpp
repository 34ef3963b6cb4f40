// Built without the speech library: plain lyrics cannot be turned into
// phonemes; letter texts made elsewhere still sing.
#include "letters/speech.h"

SpeechStatus OpenSpeech(const std::string&, std::string& error) {
    error = "built without lyrics support (the speech library libespeak-ng was not found)";
    return SpeechStatus::Missing;
}

std::string WordPhonemes(const std::string&) { return std::string(); }

// The voice table: 256 slots, of which the mixer sounds 0..63. Channel c
// plays on slot c or its twin c + 32.
#include "mixer/voice.h"

Voice voiceTable[VoiceSlots];

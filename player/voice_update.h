#pragma once

#include "module/song.h"

struct Channel;
struct Voice;

// Carries out the channel's requests on its voice, in a fixed order: pitch
// guard, note start (with the twin-voice move), volume, panning, pitch, rewind.
void UpdateVoice(Channel& channel, Sample& sample, const Song* song);
// Sets the voice's 32.32 step for a frequency in Hz at the mix rate; a
// frequency below 100 Hz (negative ones too) plays at 100 Hz.
void SetVoiceStep(Voice& voice, std::int32_t frequency);

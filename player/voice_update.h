#pragma once

#include "module/song.h"

struct Channel;

// Carries out the channel's requests on its voice, in a fixed order: pitch
// guard, note start (with the twin-voice move), volume, panning, pitch, rewind.
void UpdateVoice(Channel& channel, Sample& sample, const Song* song);

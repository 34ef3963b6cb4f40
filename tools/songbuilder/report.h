// Measurements of the built song, for the person tuning it: formants and
// pitch of the voice samples, loop seams, the letter timing in simulation
// and through the engine itself, and the level of a rendered minute.
#pragma once

#include "tools/songbuilder/song_assembly.h"

// Prints the report; false when a check fails.
bool PrintReport(const BuiltSong& song);

// What every play start does, shared by the live output and the offline
// renderer so both produce the same stream.
#pragma once

#include "module/song.h"

// Every voice slot silent, numbered by its slot, with a step of exactly 1.0.
void ResetVoices();
// Derives the settings, clears and numbers the voices, resets the song's
// playback state and the channels, installs the song and creates its
// zeroed BlockInfo table. False when the table cannot be allocated.
bool ResetPlayback(Song* song);
// Creates the zeroed 16-bit ring and the aligned mix buffer. False (nothing
// left allocated by this call) when either cannot be allocated.
bool AllocateRing();
// Renders every block of the ring once, block 0 first, with the play block
// index held at 0.
void PrefillRing();
// Releases what ResetPlayback and AllocateRing created and zeroes both indices.
void ReleasePlayback();

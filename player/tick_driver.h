#pragma once

#include <cstdint>

#include "module/song.h"

// Stores the tempo and sets the tick length in output frames.
void SetBPM(Song* song, std::int32_t bpm);
// The song's tick callback: row processing on the row tick, tick effects on
// the others, then the letter track, then the position moves on.
void SongTick(Song* song);
// The play-start reset of the song's playback state and of its channels.
void ResetSongPlayback(Song* song);

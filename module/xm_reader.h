// Reading an XM module into a Song, and releasing it.
#pragma once

#include "module/song.h"
#include "module/stream.h"

Song* SongLoad(const char* name, SampleLoadCallback sampleLoadCallback);
bool ReadXm(Song* song, FileHandle* stream);
// Stops playback (whatever song plays), then releases everything the song owns.
bool SongFree(Song* song);

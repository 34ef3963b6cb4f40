// Placeholder until the sequencer lands.
#include "player/tick_driver.h"

void SetBPM(Song* song, std::int32_t bpm) { song->bpm = bpm; song->samplesPerTick = 110250 / (bpm > 0 ? bpm : 125); }
void SongTick(Song*) {}
void ResetSongPlayback(Song* song) { SetBPM(song, song->defaultBpm); }

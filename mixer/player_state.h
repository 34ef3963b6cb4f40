// Playing a song's ticks ahead of time (to measure a pass, to learn which
// letter each tick reads) changes more than the play-start reset puts back:
// the song record with its slide memories, the finetune an E5x writes into
// a shared sample, the channel and voice tables, the letter being sung. This
// is everything such a run changes, saved before it and put back after, so
// that running ahead never changes what is rendered next.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/voice.h"
#include "module/song.h"
#include "player/channel.h"

struct SavedPlayerState {
    Song song;
    std::vector<Channel> channels;
    std::vector<Voice> voices;
    std::vector<std::int8_t> finetunes;  // every sample of every instrument, then emptySample
    std::uint8_t letter;
};

void SavePlayerState(const Song* song, SavedPlayerState& saved);
void RestorePlayerState(Song* song, const SavedPlayerState& saved);

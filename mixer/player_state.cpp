/*
 * Saves and restores everything that playing ticks ahead changes: the song record, the channel and
 * voice tables, every reachable sample's finetune and the current letter. Finetunes are stored as
 * a flat list and matched back purely by position, so both sides must walk the samples in the same
 * order.
 */
#include "mixer/player_state.h"

#include <algorithm>

#include "player/letter_track.h"

namespace {

// Calls `visit` on every sample record a tick can reach, in a fixed order.
template <typename Visit>
void ForEachSample(const Song* song, Visit visit) {
    for (std::int32_t i = 0; song->instruments != nullptr && i < song->instrumentCount; ++i) {
        for (Sample* sample : song->instruments[i].samples) {
            // Skipping emptySample here means it is visited exactly once, last, however many
            // instruments point at it.
            if (sample != nullptr && sample != &emptySample) visit(*sample);
        }
    }
    visit(emptySample);
}

}  // namespace

void SavePlayerState(const Song* song, SavedPlayerState& saved) {
    saved.song = *song;
    saved.channels.assign(channelTable, channelTable + ChannelSlots);
    saved.voices.assign(voiceTable, voiceTable + VoiceSlots);
    saved.finetunes.clear();
    ForEachSample(song, [&](const Sample& sample) { saved.finetunes.push_back(sample.finetune); });
    saved.letter = currentLetter;
}

void RestorePlayerState(Song* song, const SavedPlayerState& saved) {
    *song = saved.song;
    std::copy(saved.channels.begin(), saved.channels.end(), channelTable);
    std::copy(saved.voices.begin(), saved.voices.end(), voiceTable);
    // The song record is copied back first, so this walk follows the same instrument list the save
    // walked.
    std::size_t next = 0;
    ForEachSample(song, [&](Sample& sample) { sample.finetune = saved.finetunes[next++]; });
    currentLetter = saved.letter;
}

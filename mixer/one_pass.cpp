// The pass is measured by playing the song's ticks without mixing them. What
// a tick changes beyond the play-start reset (the song record with its slide
// memories, the finetune an E5x writes into a shared sample, the channel and
// voice tables, the letter being sung) is saved first and put back after, so
// measuring never changes what is rendered next.
#include "mixer/one_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mixer/playback.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"

namespace {

constexpr std::int32_t OrderRoom = 256;
constexpr std::int32_t RowRoom = 256;

struct SavedPlayerState {
    Song song;
    std::vector<Channel> channels;
    std::vector<Voice> voices;
    std::vector<std::int8_t> finetunes;  // every sample of every instrument, then emptySample
    std::uint8_t letter;
};

// Calls `visit` on every sample record a tick can reach, in a fixed order.
template <typename Visit>
void ForEachSample(const Song* song, Visit visit) {
    for (std::int32_t i = 0; song->instruments != nullptr && i < song->instrumentCount; ++i) {
        for (Sample* sample : song->instruments[i].samples) {
            if (sample != nullptr && sample != &emptySample) visit(*sample);
        }
    }
    visit(emptySample);
}

void SaveState(const Song* song, SavedPlayerState& saved) {
    saved.song = *song;
    saved.channels.assign(channelTable, channelTable + ChannelSlots);
    saved.voices.assign(voiceTable, voiceTable + VoiceSlots);
    ForEachSample(song, [&](const Sample& sample) { saved.finetunes.push_back(sample.finetune); });
    saved.letter = currentLetter;
}

void RestoreState(Song* song, const SavedPlayerState& saved) {
    *song = saved.song;
    std::copy(saved.channels.begin(), saved.channels.end(), channelTable);
    std::copy(saved.voices.begin(), saved.voices.end(), voiceTable);
    std::size_t next = 0;
    ForEachSample(song, [&](Sample& sample) { sample.finetune = saved.finetunes[next++]; });
    currentLetter = saved.letter;
}

// The rows played so far, by order position.
struct VisitedRows {
    std::vector<std::uint8_t> seen = std::vector<std::uint8_t>(OrderRoom * RowRoom, 0);

    static bool Inside(std::int32_t order, std::int32_t row) {
        return order >= 0 && order < OrderRoom && row >= 0 && row < RowRoom;
    }
    // Marks the row; true when it had been played before.
    bool Visit(std::int32_t order, std::int32_t row) {
        if (!Inside(order, row)) return false;
        std::uint8_t& flag = seen[static_cast<std::size_t>(order * RowRoom + row)];
        const bool before = flag != 0;
        flag = 1;
        return before;
    }
    // A pattern loop plays rows first..last of the order again: they count
    // as new until the loop has gone round.
    void Forget(std::int32_t order, std::int32_t first, std::int32_t last) {
        for (std::int32_t row = std::max(first, 0); row <= last; ++row) {
            if (Inside(order, row)) seen[static_cast<std::size_t>(order * RowRoom + row)] = 0;
        }
    }
};

// The row the next row tick plays: the one a jump, break or loop chose, else
// the current one (the very first row of the song).
std::int32_t OrderAboutToPlay(const Song* song) { return song->nextOrder >= 0 ? song->nextOrder : song->orderIndex; }
std::int32_t RowAboutToPlay(const Song* song) { return song->nextRow >= 0 ? song->nextRow : song->row; }

// After a row tick: only a pattern loop sends the song back within the same
// order without naming an order.
void ForgetLoopedRows(const Song* song, VisitedRows& visited) {
    if (song->nextOrder < 0 && song->nextRow >= 0 && song->nextRow <= song->row) {
        visited.Forget(song->orderIndex, song->nextRow, song->row);
    }
}

std::int64_t MeasurePass(Song* song, std::int64_t limitFrames) {
    VisitedRows visited;
    std::int64_t frames = 0;
    while (frames < limitFrames) {
        const bool rowTick = song->tick == 0;
        if (rowTick && visited.Visit(OrderAboutToPlay(song), RowAboutToPlay(song))) return frames;
        if (song->tickCallback != nullptr) song->tickCallback(song);
        if (rowTick) ForgetLoopedRows(song, visited);
        // The renderer gives a tick of no frames one frame.
        frames += std::max(song->samplesPerTick, 1);
    }
    return limitFrames;
}

}  // namespace

std::int64_t OnePassFrames(Song* song, std::int64_t limitFrames) {
    if (song == nullptr || limitFrames <= 0) return 0;
    SavedPlayerState saved;
    SaveState(song, saved);
    DeriveOutputSettings();
    ResetVoices();
    ResetSongPlayback(song);
    const std::int64_t frames = MeasurePass(song, limitFrames);
    RestoreState(song, saved);
    return frames;
}

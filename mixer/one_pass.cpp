// The pass is measured by playing the song's ticks without mixing them; what
// the ticks change is saved first and put back after (mixer/player_state.h),
// so measuring never changes what is rendered next.
#include "mixer/one_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mixer/playback.h"
#include "mixer/player_state.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"

namespace {

constexpr std::int32_t RowRoom = 256;

// The rows played so far, by order position.
struct VisitedRows {
    std::vector<std::uint8_t> seen = std::vector<std::uint8_t>(OrderTableSize * RowRoom, 0);

    static bool Inside(std::int32_t order, std::int32_t row) {
        return order >= 0 && order < OrderTableSize && row >= 0 && row < RowRoom;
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
    SavePlayerState(song, saved);
    DeriveOutputSettings();
    ResetVoices();
    ResetSongPlayback(song);
    const std::int64_t frames = MeasurePass(song, limitFrames);
    RestorePlayerState(song, saved);
    return frames;
}

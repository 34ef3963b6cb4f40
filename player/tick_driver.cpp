// Tempo, the tick callback and the play-start reset. A row lasts `speed`
// ticks (plus any pattern delay); its first tick reads the pattern, the
// others run the effects that act over time.
#include "player/tick_driver.h"

#include "common/numeric.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/rows.h"
#include "player/tick_effects.h"

namespace {

constexpr std::int32_t FallbackBpm = 125;
// Rows of a pattern the order table names but the song does not hold.
constexpr std::int32_t MissingPatternRows = 64;

// The tick length formula uses these two factors as single-precision
// constants widened to double; with exact decimal factors seven tempos
// (7, 14, 21, 42, 63, 126, 147) would come out one frame short.
constexpr double TempoFactor = static_cast<double>(0.4f);
constexpr double MillisecondFactor = static_cast<double>(0.001f);

std::int32_t RowsAtOrder(const Song* song, std::int32_t orderIndex) {
    const Pattern* pattern = PatternAtOrder(song, orderIndex);
    return pattern ? pattern->rowCount : MissingPatternRows;
}

// After the last order the song goes on at its restart position; one that
// lies outside the order table (a damaged header) restarts from the top.
std::int32_t OrderAfter(const Song* song, std::int32_t orderIndex) {
    const std::int32_t next = orderIndex + 1;
    if (next < song->songLength) return next;
    const std::int32_t restart = song->restartPosition;
    return (restart >= 0 && restart < song->songLength) ? restart : 0;
}

// Without a jump, break or loop the row after this one plays next, in the
// next order once the pattern is used up.
void ChooseFollowingRow(Song* song) {
    if (song->nextRow != -1) return;
    song->nextRow = song->row + 1;
    if (song->nextRow >= RowsAtOrder(song, song->orderIndex)) {
        song->nextOrder = OrderAfter(song, song->orderIndex);
        song->nextRow = 0;
    }
}

void RowTick(Song* song) {
    if (song->nextOrder >= 0) song->orderIndex = song->nextOrder;
    if (song->nextRow >= 0) song->row = song->nextRow;
    ProcessRow(song);
    ChooseFollowingRow(song);
}

// A pattern delay lengthens the row it was set on and is spent with it.
void AdvanceTick(Song* song) {
    song->tick += 1;
    if (song->tick >= song->speed + song->patternDelayTicks) {
        song->patternDelayTicks = 0;
        song->tick = 0;
    }
}

}  // namespace

void SetBPM(Song* song, std::int32_t bpm) {
    if (bpm < 1) bpm = FallbackBpm;
    song->bpm = bpm;
    const double frames = ((1000.0 / (bpm * TempoFactor)) * mixRate) * MillisecondFactor;
    song->samplesPerTick = TruncateToInt32(frames);
}

void SongTick(Song* song) {
    if (song->tick != 0) {
        TickEffects(song);
    } else {
        RowTick(song);
    }
    LetterTrackTick(song);
    AdvanceTick(song);
}

// The slide memory of the global volume is deliberately kept: a song played
// again starts with what the previous play left there.
void ResetSongPlayback(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    song->globalVolume = song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->orderIndex = 0;
    song->samplesLeftInTick = 0;
    song->tick = 0;
    song->patternDelayTicks = 0;
    song->elapsedMs = 0;
    SetBPM(song, song->defaultBpm);
    const int channels = ActiveChannelCount(song);
    for (int i = 0; i < channels; ++i) {
        channelTable[i] = Channel{};
        channelTable[i].voice = &voiceTable[i];
    }
}

#include "letters/letter_timing.h"

#include "mixer/playback.h"
#include "mixer/player_state.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "player/letter_track.h"

namespace {

struct Recorder {
    std::vector<TickRead>* reads = nullptr;
    TickCallback inner = nullptr;
    bool firstFill = true;
    std::int32_t pass = 0;
    std::int32_t lastOrder = 0;
};

Recorder recorder;

// The index the letter track used on this tick: it is computed after the
// row's effects (a speed change counts) but before the tick advances.
std::int32_t IndexReadOnTick(Song* song, std::int32_t tickBefore) {
    const std::int32_t tickAfter = song->tick;
    song->tick = tickBefore;
    const std::int32_t index = LetterIndex(song);
    song->tick = tickAfter;
    return index;
}

void RecordingTick(Song* song) {
    const std::int32_t tick = song->tick;
    recorder.inner(song);
    if (tick == 0 && song->orderIndex < recorder.lastOrder) ++recorder.pass;
    recorder.lastOrder = song->orderIndex;
    recorder.reads->push_back({song->orderIndex, song->row, tick, IndexReadOnTick(song, tick), recorder.pass,
                               song->samplesPerTick, recorder.firstFill});
}

bool Done(const std::vector<TickRead>& reads, std::int32_t passes, std::int64_t maxTicks) {
    return recorder.pass >= passes || static_cast<std::int64_t>(reads.size()) >= maxTicks;
}

// The offline renderer's order: the first fill with the play block held at
// 0, then every block with the play block index equal to the fill index.
void RunBlocks(std::vector<TickRead>& reads, std::int32_t passes, std::int64_t maxTicks) {
    SetPlayBlockIndex(0);
    for (std::int32_t block = 0; block < outputSettings.blockCount && !Done(reads, passes, maxTicks); ++block) {
        RunBlockWithoutSound();
    }
    recorder.firstFill = false;
    while (!Done(reads, passes, maxTicks)) {
        SetPlayBlockIndex(ring.fillIndex);
        RunBlockWithoutSound();
    }
}

}  // namespace

bool LearnLetterTiming(Song* song, std::int32_t passes, std::int64_t maxTicks, std::vector<TickRead>& reads) {
    reads.clear();
    if (song == nullptr || song->tickCallback == nullptr) return false;
    SavedPlayerState saved;
    SavePlayerState(song, saved);
    if (!ResetPlayback(song)) {
        ReleasePlayback();
        RestorePlayerState(song, saved);
        return false;
    }
    recorder = Recorder{&reads, song->tickCallback, true, 0, 0};
    song->tickCallback = RecordingTick;
    RunBlocks(reads, passes, maxTicks);
    ReleasePlayback();
    RestorePlayerState(song, saved);
    if (!reads.empty() && reads.back().pass >= passes) {
        while (!reads.empty() && reads.back().pass >= passes) reads.pop_back();
    }
    return true;
}

/*
 * Implements the harness: the constructors keep the module bytes as a member, since the memory
 * stream reads from them, then load the song and restart it if it loaded. Restart clears the voice
 * table, resets the song's playback state and zeroes the tick count. Every stepping method goes
 * through Tick, which calls SongTick once and counts it.
 */
#include "support/sequencer_harness.h"

#include <utility>

#include "module/xm_reader.h"
#include "player/tick_driver.h"

void ResetVoicesForTest() {
    for (int slot = 0; slot < VoiceSlots; ++slot) {
        voiceTable[slot] = Voice{};
        voiceTable[slot].index = slot;
        voiceTable[slot].stepInt = 1;
    }
}

SequencerHarness::SequencerHarness(const XmModule& module) : SequencerHarness(WriteXm(module)) {}

SequencerHarness::SequencerHarness(std::vector<std::uint8_t> moduleBytes) : bytes(std::move(moduleBytes)) {
    song = LoadXmBytes(bytes);
    if (song) Restart();
}

SequencerHarness::~SequencerHarness() {
    if (song) SongFree(song);
}

void SequencerHarness::Restart() {
    ResetVoicesForTest();
    ResetSongPlayback(song);
    ticksRun = 0;
}

void SequencerHarness::Tick() {
    SongTick(song);
    ++ticksRun;
}

void SequencerHarness::RunTicks(int count) {
    for (int i = 0; i < count; ++i) Tick();
}

void SequencerHarness::FinishRow() {
    do {
        Tick();
    } while (song->tick != 0);
}

bool SequencerHarness::RunToRow(std::int32_t order, std::int32_t row, int maxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
        // Read before the tick, because the tick moves song->tick on.
        const bool rowTick = song->tick == 0;
        Tick();
        if (rowTick && song->orderIndex == order && song->row == row) return true;
    }
    return false;
}

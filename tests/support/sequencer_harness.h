// Drives the sequencer without the mixer or an output device: loads a module,
// clears the voices and resets the playback state as a play start does, then
// runs the song's ticks one by one so a test can look at the channels, the
// voices and the song between any two ticks.
#pragma once

#include <cstdint>
#include <vector>

#include "module/song.h"
#include "player/channel.h"
#include "mixer/voice.h"
#include "support/xm_writer.h"

struct SequencerHarness {
    std::vector<std::uint8_t> bytes;  // the memory stream keeps pointing here
    Song* song = nullptr;

    explicit SequencerHarness(const XmModule& module);
    explicit SequencerHarness(std::vector<std::uint8_t> moduleBytes);
    ~SequencerHarness();
    SequencerHarness(const SequencerHarness&) = delete;
    SequencerHarness& operator=(const SequencerHarness&) = delete;

    bool Loaded() const { return song != nullptr; }
    // Play start: every voice zeroed, numbered by its slot and given a step
    // of one frame, then the song's playback state and channels reset.
    void Restart();
    // One call of the song's tick function.
    void Tick();
    void RunTicks(int count);
    // Ticks until the next tick is a row tick (at least one tick).
    void FinishRow();
    // Ticks until the row tick of (order, row) has just run, or maxTicks ran
    // out; false in that case.
    bool RunToRow(std::int32_t order, std::int32_t row, int maxTicks = 100000);

    Channel& ChannelAt(int channel) const { return channelTable[channel]; }
    // The voice the channel drives now (it moves to its twin on note starts).
    Voice& VoiceOf(int channel) const { return *channelTable[channel].voice; }
    Voice& VoiceSlot(int slot) const { return voiceTable[slot]; }
    // Ticks run since the last Restart.
    std::int64_t ticksRun = 0;
};

// The voice table as a play start leaves it: zeroed, numbered, step 1.
void ResetVoicesForTest();

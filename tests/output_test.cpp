// The output device and the mixer thread, driven through a fake device whose
// byte clock moves only when the test says so, and a fake thread layer that
// never runs the thread: each test calls MixerThreadPoll itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mixer/offline_render.h"
#include "mixer/output.h"
#include "mixer/playback.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "module/memory_stream.h"
#include "module/stream.h"
#include "module/xm_reader.h"
#include "platform/threads.h"
#include "support/fake_platform.h"
#include "support/xm_writer.h"

namespace {

constexpr std::uint32_t BlockBytes = 884 * 4;
constexpr std::int32_t BlockFrames = 884;
constexpr std::int32_t Blocks = 100;

// Two channels playing a looped ramp on a few notes, with a tempo change
// half-way through so ticks and blocks drift against each other.
XmModule TinySong() {
    XmModule m;
    m.channels = 2;
    m.speed = 3;
    m.bpm = 125;
    XmPattern pattern;
    pattern.rows = 32;
    for (int row = 0; row < 32; row += 4) {
        SetCell(pattern, 2, row, 0, Cell(static_cast<std::uint8_t>(49 + row / 4), 1));
        SetCell(pattern, 2, row + 2, 1, Cell(static_cast<std::uint8_t>(37 + row / 2), 1, 0x30));
    }
    SetCell(pattern, 2, 16, 1, Cell(0, 0, 0, 0x0F, 150));  // F96: 150 BPM
    m.patterns = {pattern};
    m.orders = {0, 0};
    m.instruments = {OneSampleInstrument(RampSample(2000))};
    return m;
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallFakePlatform();
        bytes = WriteXm(TinySong());
        song = LoadXmBytes(bytes);
        ASSERT_NE(song, nullptr);
    }
    void TearDown() override {
        SongFree(song);
        InstallMemoryStream();
        RemoveFakePlatform();
    }

    // Moves the clock on and polls once, as the thread does every 5 ms.
    void AdvanceAndPoll(std::uint64_t clockBytes) {
        AdvanceFakeClock(clockBytes);
        MixerThreadPoll();
    }

    std::vector<std::int16_t> RingCopy() const {
        return std::vector<std::int16_t>(ring.samples, ring.samples + 2 * outputSettings.ringLength);
    }

    std::vector<std::uint8_t> bytes;
    Song* song = nullptr;
};

TEST_F(OutputTest, PlayStartsDeviceAndThreadWithThePrefilledRing) {
    ASSERT_TRUE(SongPlay(song));
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"open", "play", "start"}));
    EXPECT_EQ(fakeAudio.openedRate, 44100);
    EXPECT_EQ(fakeAudio.buffer, ring.samples);
    EXPECT_EQ(fakeAudio.byteCount, 353600u);
    EXPECT_NE(fakeThreads.started, nullptr);
    // The prefill ran the whole ring once: back at block 0, position queries
    // answer from block 0's entry (882 + 2 frames at 125 BPM add 19 ms).
    EXPECT_EQ(ring.fillIndex, 0);
    EXPECT_EQ(PlayBlockIndex(), 0);
    EXPECT_EQ(SongGetOrder(song), 0);
    EXPECT_EQ(SongGetRow(song), 0);
    EXPECT_EQ(SongGetTime(song), 19);
    EXPECT_FALSE(RenderBusy());
}

TEST_F(OutputTest, NullSongIsRefusedAndChangesNothing) {
    ASSERT_TRUE(SongPlay(song));
    fakePlatformLog.clear();
    EXPECT_FALSE(SongPlay(nullptr));
    EXPECT_FALSE(SongStop(nullptr));
    EXPECT_TRUE(fakePlatformLog.empty());
    EXPECT_TRUE(fakeAudio.playing);
    EXPECT_EQ(ring.song, song);
}

TEST_F(OutputTest, UnsetCallbackStopsWhatPlaysAndRefuses) {
    ASSERT_TRUE(SongPlay(song));
    SetFileCallbacks(nullptr, MemoryClose, MemoryRead, MemorySeek, MemoryTell);
    fakePlatformLog.clear();
    EXPECT_FALSE(SongPlay(song));
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"join", "stop", "close"}));
    EXPECT_EQ(ring.song, nullptr);
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(ring.blockInfo, nullptr);
    EXPECT_EQ(SongGetTime(song), 0);
}

TEST_F(OutputTest, StopTwiceReleasesOnceAndAnswersTrue) {
    ASSERT_TRUE(SongPlay(song));
    AdvanceAndPoll(3 * BlockBytes);
    fakePlatformLog.clear();
    EXPECT_TRUE(SongStop(song));
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"join", "stop", "close"}));
    EXPECT_TRUE(SongStop(song));
    EXPECT_EQ(fakePlatformLog.size(), 3u);
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(ring.blockInfo, nullptr);
    EXPECT_EQ(ring.fillIndex, 0);
    EXPECT_EQ(PlayBlockIndex(), 0);
    EXPECT_EQ(SongGetOrder(song), 0);
    EXPECT_EQ(SongGetRow(song), 0);
    EXPECT_EQ(SongGetTime(song), 0);
    // A poll after the stop (a thread that was late) finds nothing to do.
    MixerThreadPoll();
    EXPECT_EQ(fakeAudio.pollCount, 1);
}

TEST_F(OutputTest, PlayWhilePlayingStopsFullyThenRestartsFromTheTop) {
    ASSERT_TRUE(SongPlay(song));
    const std::vector<std::int16_t> firstPrefill = RingCopy();
    for (int i = 0; i < 150; ++i) AdvanceAndPoll(BlockBytes);
    ASSERT_GT(SongGetTime(song), 1000);
    fakePlatformLog.clear();
    ASSERT_TRUE(SongPlay(song));
    // Thread ended and device closed before the new device and ring exist.
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"join", "stop", "close", "open", "play", "start"}));
    EXPECT_EQ(SongGetOrder(song), 0);
    EXPECT_EQ(SongGetRow(song), 0);
    EXPECT_EQ(SongGetTime(song), 19);
    EXPECT_EQ(RingCopy(), firstPrefill);
}

TEST_F(OutputTest, PollCatchesUpEveryBlockTheCursorLeft) {
    ASSERT_TRUE(SongPlay(song));
    AdvanceAndPoll(BlockBytes - 4);  // still inside block 0: nothing to do
    EXPECT_EQ(ring.fillIndex, 0);
    AdvanceAndPoll(4);
    EXPECT_EQ(ring.fillIndex, 1);
    EXPECT_EQ(PlayBlockIndex(), 1);
    AdvanceAndPoll(7 * BlockBytes + BlockBytes / 2);  // into the middle of block 8
    EXPECT_EQ(ring.fillIndex, 8);
    EXPECT_EQ(PlayBlockIndex(), 8);
    EXPECT_EQ(fakeThreads.sleepCount, 0);
    EXPECT_FALSE(RenderBusy());
    // Around the ring end: from block 98 to block 3 of the next lap.
    AdvanceAndPoll(90 * BlockBytes);
    EXPECT_EQ(ring.fillIndex, 98);
    AdvanceAndPoll(5 * BlockBytes);
    EXPECT_EQ(ring.fillIndex, 3);
    EXPECT_EQ(PlayBlockIndex(), 3);
}

// The device's counter is 32-bit; the cursor keeps counting past 2^32 bytes,
// where a 32-bit cursor would jump to a different ring position.
TEST_F(OutputTest, ByteCounterWrapKeepsTheRefillInStep) {
    ASSERT_TRUE(SongPlay(song));
    // One jump to just below 2^32: a single reading may move the counter by
    // anything below 2^32, and one pass renders at most a ring's worth.
    std::uint64_t played = (std::uint64_t{1} << 32) - 3 * BlockBytes;
    AdvanceAndPoll(played);
    const auto expectedBlock = [&] { return static_cast<std::int32_t>((played / 4) % 88400 / BlockFrames); };
    ASSERT_EQ(ring.fillIndex, expectedBlock());
    for (int i = 0; i < 10; ++i) {
        const std::int32_t before = ring.fillIndex;
        AdvanceAndPoll(BlockBytes);
        played += BlockBytes;
        EXPECT_EQ(ring.fillIndex, expectedBlock()) << "step " << i;
        EXPECT_EQ(ring.fillIndex, (before + 1) % Blocks) << "step " << i;
        EXPECT_EQ(PlayBlockIndex(), ring.fillIndex);
    }
    EXPECT_LT(fakeAudio.counter, 8 * BlockBytes);  // the device counter did wrap
}

// What the device is given, collected block by block as the play cursor
// leaves each one, is the offline rendering byte for byte.
TEST_F(OutputTest, RingAsPlayedEqualsTheOfflineRendering) {
    constexpr std::int64_t Frames = 10 * 44100;
    std::vector<std::int16_t> offline;
    ASSERT_TRUE(RenderOffline(song, Frames, offline));
    ASSERT_EQ(offline.size(), static_cast<std::size_t>(2 * Frames));

    ASSERT_TRUE(SongPlay(song));
    const std::int16_t* device = fakeAudio.buffer;
    std::vector<std::int16_t> played;
    std::uint64_t cursorBlocks = 0;  // blocks the cursor has left so far
    // Uneven steps: sometimes within a block, sometimes several at once.
    const std::uint64_t steps[] = {BlockBytes / 3, BlockBytes, 5 * BlockBytes + 8, 4, 2 * BlockBytes - 12};
    for (std::size_t i = 0; played.size() < offline.size(); ++i) {
        AdvanceFakeClock(steps[i % 5]);
        const std::uint64_t nowBlocks = fakeAudio.counter / BlockBytes;
        for (; cursorBlocks < nowBlocks; ++cursorBlocks) {
            const std::int16_t* block = device + 2 * (cursorBlocks % Blocks) * BlockFrames;
            played.insert(played.end(), block, block + 2 * BlockFrames);
        }
        MixerThreadPoll();
    }
    played.resize(offline.size());
    ASSERT_EQ(std::memcmp(played.data(), offline.data(), offline.size() * sizeof(std::int16_t)), 0);
    bool sounds = false;
    for (std::int16_t v : offline) sounds = sounds || v != 0;
    EXPECT_TRUE(sounds) << "the song should not render as silence";
}

TEST_F(OutputTest, DeviceOpenFailureLeavesTheSongInstalledWithItsTable) {
    fakeAudio.failOpen = true;
    EXPECT_FALSE(SongPlay(song));
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"open-failed"}));
    EXPECT_EQ(ring.song, song);
    ASSERT_NE(ring.blockInfo, nullptr);
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(fakeThreads.started, nullptr);
    EXPECT_EQ(SongGetOrder(song), 0);
    EXPECT_EQ(SongGetRow(song), 0);
    EXPECT_EQ(SongGetTime(song), 0);
    MixerThreadPoll();  // nothing to poll: no device
    EXPECT_EQ(fakeAudio.pollCount, 0);
    // The next stop releases the table; no device was opened, none is closed.
    EXPECT_TRUE(SongStop(song));
    EXPECT_EQ(ring.blockInfo, nullptr);
    EXPECT_EQ(ring.song, nullptr);
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"open-failed"}));
    // And the device works again for a later play.
    fakeAudio.failOpen = false;
    EXPECT_TRUE(SongPlay(song));
}

// A device looping over the prefill with no thread to refill it would repeat
// two seconds for ever: a start without its thread is undone and reported.
TEST_F(OutputTest, ThreadStartFailureUndoesThePlay) {
    fakeThreads.failStart = true;
    EXPECT_FALSE(SongPlay(song));
    EXPECT_EQ(fakePlatformLog, (std::vector<std::string>{"open", "play", "start-failed", "stop", "close"}));
    EXPECT_EQ(ring.song, nullptr);
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(ring.blockInfo, nullptr);
    fakePlatformLog.clear();
    EXPECT_TRUE(SongStop(song));
    EXPECT_TRUE(fakePlatformLog.empty());
}

// The real thread layer against the fake device, whose clock moves one block
// at every poll, so the thread renders all the time: stops and restarts must
// wait for it (a ring released under it shows in the sanitizer build).
TEST_F(OutputTest, RealMixerThreadIsEndedBeforeAnythingIsReleased) {
    SetThreadOps(nullptr);
    fakeAudio.autoAdvance = BlockBytes;
    const auto waitForRenders = [] {
        for (int i = 0; i < 20000 && PlayBlockIndex() < 10; ++i) PlatformThreads().sleepMs(1);
        return PlayBlockIndex() >= 10;
    };
    ASSERT_TRUE(SongPlay(song));
    ASSERT_TRUE(waitForRenders()) << "the mixer thread never refilled the ring";
    ASSERT_TRUE(SongPlay(song));  // restart under a running thread
    ASSERT_TRUE(waitForRenders()) << "the restarted thread never refilled the ring";
    EXPECT_TRUE(SongStop(song));
    EXPECT_FALSE(RenderBusy());
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(fakePlatformLog,
              (std::vector<std::string>{"open", "play", "stop", "close", "open", "play", "stop", "close"}));
}

// The status line reads the entry under the play cursor on the main thread
// while the mixer thread writes entries: every copy it gets is one that was
// written whole (order, row and time of one block), never a mix of two.
// The packed fields read by value (a reference to one would be misaligned).
std::tuple<int, int, std::int32_t> EntryOf(const BlockInfo& info) {
    return {int{info.order}, int{info.row}, std::int32_t{info.elapsedMs}};
}

TEST_F(OutputTest, StatusReadsWholeBlockEntriesWhileTheMixerThreadWrites) {
    std::set<std::tuple<int, int, std::int32_t>> written;
    ASSERT_TRUE(ResetPlayback(song) && AllocateRing());
    for (int block = 0; block < 400; ++block) {
        const std::int32_t fill = ring.fillIndex;
        RenderBlock();
        written.insert(EntryOf(ring.blockInfo[fill]));
    }
    ReleasePlayback();
    written.insert({0, 0, 0});  // an entry not yet written

    SetThreadOps(nullptr);
    fakeAudio.autoAdvance = BlockBytes;
    ASSERT_TRUE(SongPlay(song));
    std::int32_t latest = 0;
    for (int read = 0; read < 1000000 && latest < 4000; ++read) {
        const BlockInfo info = AudibleBlockInfo(song);
        ASSERT_EQ(written.count(EntryOf(info)), 1u)
            << "order " << int{info.order} << " row " << int{info.row} << " time " << info.elapsedMs;
        latest = std::max(latest, std::int32_t{info.elapsedMs});
        if (read % 64 == 0) PlatformThreads().sleepMs(1);
    }
    EXPECT_TRUE(SongStop(song));
    EXPECT_GE(latest, 4000) << "the mixer thread did not play on";
}

}  // namespace

// Block rendering into the ring, the per-block position table and the
// position queries, on hand-made songs whose tick callback the test controls,
// and on a loaded silent song for the elapsed-time bookkeeping.
#include "mixer/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mixer/playback.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "module/xm_reader.h"
#include "support/xm_writer.h"

namespace {

// What the test tick callback does and what it saw.
struct TickScript {
    std::int32_t tickLength = 882;
    std::int32_t calls = 0;
    Sample* startSample = nullptr;  // started on voice 0 by the first tick
    std::vector<std::int32_t> seenTimes;
    std::vector<std::int32_t> seenPlayBlocks;
    std::vector<std::int32_t> seenFillBlocks;
};
TickScript script;

// The table is packed: read its time field by value.
std::int32_t ElapsedAt(std::int32_t block) { return ring.blockInfo[block].elapsedMs; }

void ScriptedTick(Song* song) {
    if (script.calls == 0 && script.startSample != nullptr) {
        Voice& v = voiceTable[0];
        v.sample = script.startSample;
        v.direction = DirectionForward;
        v.leftTarget = v.rightTarget = v.seenLeftTarget = v.seenRightTarget = 255;
        v.leftVolume = v.rightVolume = 255 * 256;
    }
    ++script.calls;
    script.seenTimes.push_back(SongGetTime(song));
    script.seenPlayBlocks.push_back(PlayBlockIndex());
    script.seenFillBlocks.push_back(ring.fillIndex);
    song->row = 256 + script.calls;            // the table keeps low bytes
    song->orderIndex = 0x300 + script.calls;
    song->samplesPerTick = script.tickLength;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = TickScript{};
        song = Song{};
        song.defaultBpm = 125;
        song.defaultSpeed = 6;
        song.tickCallback = ScriptedTick;
    }
    void TearDown() override { ReleasePlayback(); }
    void Start() {
        ASSERT_TRUE(ResetPlayback(&song));
        song.tickCallback = ScriptedTick;
        ASSERT_TRUE(AllocateRing());
    }
    Song song{};
};

TEST_F(RenderTest, GeometryAtTheDefaults) {
    DeriveOutputSettings();
    EXPECT_EQ(outputSettings.blockLength, 884);
    EXPECT_EQ(outputSettings.ringLength, 88400);
    EXPECT_EQ(outputSettings.blockCount, 100);
    EXPECT_EQ(outputSettings.rampLength, 128);
    EXPECT_EQ(outputSettings.rampReciprocal, 1.0f / 128.0f);
    EXPECT_EQ(outputSettings.mixRateReciprocal, 1.0f / 44100.0f);
    EXPECT_EQ(outputSettings.ringLength * 2 * sizeof(std::int16_t), 353600u);

    Start();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ring.mix) % 16, 0u);
    const auto* base = static_cast<const char*>(ring.mixAllocation);
    const auto* mix = reinterpret_cast<const char*>(ring.mix);
    EXPECT_LE(mix + outputSettings.blockLength * 8, base + outputSettings.blockLength * 8 + 256);
    for (std::int32_t i = 0; i < 2 * outputSettings.ringLength; ++i) ASSERT_EQ(ring.samples[i], 0);
}

// Each stretch's duration is truncated on its own: 882 frames are 19 ms,
// 884 are 20 ms, 2 or 4 frames are 0 ms.
TEST_F(RenderTest, ElapsedTimeTruncatesEachStretch) {
    struct Case {
        std::int32_t tickLength;
        std::int32_t afterFirstBlock;
        std::int32_t afterSecondBlock;
    };
    const Case cases[] = {
        {882, 19, 38},       // 882 + 2, then 880 + 4
        {3 * 884, 20, 40},   // a tick spanning blocks: whole-block stretches
        {2, 0, 0},
        {4, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Start();
        script.tickLength = c.tickLength;
        song.samplesLeftInTick = 0;
        RenderBlock();
        EXPECT_EQ(song.elapsedMs, c.afterFirstBlock) << c.tickLength;
        EXPECT_EQ(ElapsedAt(0), c.afterFirstBlock);
        RenderBlock();
        EXPECT_EQ(ElapsedAt(1), c.afterSecondBlock) << c.tickLength;
        EXPECT_EQ(ring.fillIndex, 2);
        ReleasePlayback();
    }
}

// The first block starts a tick before mixing anything; a tick longer than a
// block runs on through the following blocks without another callback, and
// each block records the position in effect at its end (low bytes).
TEST_F(RenderTest, TicksRunOnAcrossBlocks) {
    std::vector<std::int16_t> data(3000 + 8, 0);
    for (std::size_t i = 0; i < 3000; ++i) data[i] = 1000;
    Sample sample{};
    sample.data = data.data();
    sample.length = 3000;
    sample.loopLength = 3000;
    sample.loopType = LoopNone;
    script.startSample = &sample;
    Start();
    script.tickLength = 2000;
    RenderBlock();
    EXPECT_EQ(ring.samples[0], 1000) << "the tick started the voice before frame 0 was mixed";
    EXPECT_EQ(script.calls, 1);
    RenderBlock();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(song.samplesLeftInTick, 2000 - 2 * 884);
    RenderBlock();
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(song.samplesLeftInTick, 2000 - (3 * 884 - 2000));
    const std::uint8_t expectedRows[] = {1, 1, 2};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(ring.blockInfo[b].row, expectedRows[b]) << b;
        EXPECT_EQ(ring.blockInfo[b].order, expectedRows[b]) << b;
    }
}

// The prefill renders all 100 blocks with the play block index at 0, so from
// the second block on the queries answer from block 0's entry.
TEST_F(RenderTest, PrefillHoldsThePlayBlockAtZero) {
    Start();
    PrefillRing();
    EXPECT_EQ(ring.fillIndex, 0);
    EXPECT_EQ(PlayBlockIndex(), 0);
    ASSERT_GT(script.calls, 100);
    for (std::size_t i = 0; i < script.seenPlayBlocks.size(); ++i) EXPECT_EQ(script.seenPlayBlocks[i], 0);
    EXPECT_EQ(script.seenTimes[0], 0);
    EXPECT_EQ(script.seenTimes[1], 0) << "block 0 is not finished at its second tick";
    EXPECT_EQ(script.seenTimes[2], 19);
    EXPECT_EQ(script.seenTimes.back(), 19);
    for (int b = 1; b < 100; ++b) EXPECT_GT(ElapsedAt(b), ElapsedAt(b - 1)) << b;
}

TEST_F(RenderTest, QueriesAnswerFromTheBlockUnderThePlayCursor) {
    ReleasePlayback();
    EXPECT_EQ(SongGetOrder(&song), 0);
    EXPECT_EQ(SongGetRow(&song), 0);
    EXPECT_EQ(SongGetTime(&song), 0);

    Start();
    PrefillRing();
    EXPECT_EQ(SongGetTime(&song), ElapsedAt(0));
    EXPECT_EQ(SongGetRow(&song), ring.blockInfo[0].row);
    SetPlayBlockIndex(57);
    EXPECT_EQ(SongGetTime(&song), ElapsedAt(57));
    EXPECT_EQ(SongGetOrder(&song), ring.blockInfo[57].order);
    EXPECT_EQ(SongGetRow(&song), ring.blockInfo[57].row);
    EXPECT_NE(SongGetTime(&song), 0);
    EXPECT_EQ(SongGetOrder(nullptr), 0);
    EXPECT_EQ(SongGetRow(nullptr), 0);
    EXPECT_EQ(SongGetTime(nullptr), 0);
    SetPlayBlockIndex(99);
    AdvancePlayBlockIndex();
    EXPECT_EQ(PlayBlockIndex(), 0);

    ReleasePlayback();
    ReleasePlayback();  // safe twice
    EXPECT_EQ(SongGetOrder(&song), 0);
    EXPECT_EQ(SongGetRow(&song), 0);
    EXPECT_EQ(SongGetTime(&song), 0);
    EXPECT_EQ(ring.fillIndex, 0);
    EXPECT_EQ(PlayBlockIndex(), 0);
    EXPECT_EQ(ring.song, nullptr);
}

TEST(ConvertBlock, RoundsHalfToEvenAndClips) {
    const float source[] = {40000.0f, -40000.0f, 2.5f, 3.5f, -2.5f, -0.5f, 32767.4f, -32768.6f};
    const std::int16_t expected[] = {32767, -32768, 2, 4, -2, 0, 32767, -32768};
    std::int16_t destination[8] = {};
    ConvertBlock(destination, source, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(destination[i], expected[i]) << source[i];

    std::int16_t untouched[2] = {7, 7};
    ConvertBlock(untouched, source, 0);
    ConvertBlock(untouched, source, -1);
    ConvertBlock(untouched, nullptr, 1);
    ConvertBlock(nullptr, source, 1);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[1], 7);
}

// A loaded song that stays at 125 BPM: 100 blocks of 884 frames add up to
// 1904 ms, though they hold 2004.5 ms of sound.
TEST(RenderSong, FirstHundredBlocksAt125BpmAre1904Ms) {
    XmModule module;
    module.bpm = 125;
    const std::vector<std::uint8_t> bytes = WriteXm(module);
    Song* song = LoadXmBytes(bytes);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(ResetPlayback(song));
    ASSERT_TRUE(AllocateRing());
    PrefillRing();
    EXPECT_EQ(song->elapsedMs, 1904);
    EXPECT_EQ(ElapsedAt(99), 1904);
    EXPECT_EQ(SongGetTime(song), 19);
    EXPECT_EQ(SongGetOrder(song), 0);
    EXPECT_EQ(SongGetRow(song), 0);
    ReleasePlayback();
    SongFree(song);
}

}  // namespace

// The offline renderer produces the device's stream: the prefilled ring
// first, then every further block in ring order with the play block index
// equal to the fill index.
#include "mixer/offline_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mixer/channel_select.h"
#include "mixer/playback.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "module/xm_reader.h"
#include "support/xm_writer.h"

namespace {

// Two channels of looped notes, a tempo change and a few volume changes, so
// the stream is far from silent and depends on every block's order.
std::vector<std::uint8_t> NoisyModule() {
    XmModule module;
    module.channels = 2;
    module.speed = 3;
    XmPattern pattern;
    pattern.rows = 16;
    for (std::int32_t row = 0; row < 16; row += 4) {
        SetCell(pattern, 2, row, 0, Cell(static_cast<std::uint8_t>(49 + row), 1, 0x30 + row));
        SetCell(pattern, 2, row + 2, 1, Cell(static_cast<std::uint8_t>(37 + row), 2));
    }
    SetCell(pattern, 2, 8, 1, Cell(0, 0, 0, 0x0F, 140));
    module.patterns = {pattern};
    module.instruments = {OneSampleInstrument(RampSample(400, 1)), OneSampleInstrument(RampSample(256, 2))};
    return WriteXm(module);
}

class OfflineRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = NoisyModule();
        song = LoadXmBytes(bytes);
        ASSERT_NE(song, nullptr);
    }
    void TearDown() override {
        if (song != nullptr) SongFree(song);
    }
    std::vector<std::uint8_t> bytes;
    Song* song = nullptr;
};

TEST_F(OfflineRenderTest, SameBytesEveryTime) {
    const std::int64_t frames = 3 * 88400 + 123;
    std::vector<std::int16_t> first;
    std::vector<std::int16_t> second;
    ASSERT_TRUE(RenderOffline(song, frames, first));
    ASSERT_TRUE(RenderOffline(song, frames, second));
    ASSERT_EQ(first.size(), static_cast<std::size_t>(2 * frames));
    EXPECT_TRUE(first == second);
    std::int64_t loud = 0;
    for (std::int16_t value : first) loud += value != 0;
    EXPECT_GT(loud, frames) << "the test song should be audible";
}

// The first ring length of the stream is the prefill; the stream goes on
// with the blocks the mixer thread would render next. The output is appended.
// A channel left out still plays, so each channel alone comes out as its
// part of the whole mix: the two solos add up to the mix up to the rounding
// of each stream, also where a new note hands the old one to its twin voice
// to ramp out.
TEST_F(OfflineRenderTest, ChannelsHeardAloneAddUpToTheMix) {
    const std::int64_t frames = 2 * 88400;
    std::vector<std::int16_t> whole;
    std::vector<std::int16_t> first;
    std::vector<std::int16_t> second;
    ASSERT_TRUE(RenderOffline(song, frames, whole));
    SetHeardChannels(0x1u);
    ASSERT_TRUE(RenderOffline(song, frames, first));
    SetHeardChannels(~0x1u);
    ASSERT_TRUE(RenderOffline(song, frames, second));
    SetHeardChannels(EveryChannel);
    std::int64_t firstLoud = 0;
    std::int64_t secondLoud = 0;
    std::int64_t worst = 0;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        firstLoud += first[k] != 0;
        secondLoud += second[k] != 0;
        const std::int64_t error = static_cast<std::int64_t>(first[k]) + second[k] - whole[k];
        worst = std::max(worst, error < 0 ? -error : error);
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(firstLoud, frames / 2);
    EXPECT_GT(secondLoud, frames / 2);
    EXPECT_TRUE(first != whole);
}

TEST_F(OfflineRenderTest, StartsWithThePrefilledRing) {
    ASSERT_TRUE(ResetPlayback(song));
    ASSERT_TRUE(AllocateRing());
    PrefillRing();
    const std::vector<std::int16_t> prefill(ring.samples, ring.samples + 2 * outputSettings.ringLength);
    SetPlayBlockIndex(0);
    RenderBlock();
    const std::vector<std::int16_t> next(ring.samples, ring.samples + 2 * 10);
    ReleasePlayback();

    std::vector<std::int16_t> out = {5, 6, 7};
    ASSERT_TRUE(RenderOffline(song, 88400 + 10, out));
    ASSERT_EQ(out.size(), 3u + 2 * (88400 + 10));
    EXPECT_EQ(out[0], 5);
    EXPECT_TRUE(std::equal(prefill.begin(), prefill.end(), out.begin() + 3));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), out.begin() + 3 + prefill.size()));
}

// The letter track asks for the audible position from inside the render, so
// the play block index it sees must follow the mixer thread's rule.
std::vector<std::pair<std::int32_t, std::int32_t>> seenIndices;
void RecordingTick(Song* song) {
    seenIndices.emplace_back(PlayBlockIndex(), ring.fillIndex);
    song->samplesPerTick = 700;
}

TEST(OfflineRender, PlayBlockIndexFollowsTheFillIndexAfterThePrefill) {
    Song song{};
    song.defaultBpm = 125;
    song.tickCallback = RecordingTick;
    seenIndices.clear();
    std::vector<std::int16_t> out;
    ASSERT_TRUE(RenderOffline(&song, 2 * 88400 + 884 * 3, out));
    // Ticks of 700 frames start in every block; the prefill ends where the
    // fill index wraps from 99 back to 0.
    std::size_t prefillTicks = 1;
    while (prefillTicks < seenIndices.size() &&
           seenIndices[prefillTicks].second >= seenIndices[prefillTicks - 1].second) {
        ++prefillTicks;
    }
    for (std::size_t i = 0; i < prefillTicks; ++i) EXPECT_EQ(seenIndices[i].first, 0) << i;
    ASSERT_LT(prefillTicks, seenIndices.size());
    for (std::size_t i = prefillTicks; i < seenIndices.size(); ++i) {
        EXPECT_EQ(seenIndices[i].first, seenIndices[i].second) << i;
    }
    EXPECT_EQ(seenIndices.back().second, 2) << "two whole rings, then blocks 0..2 again";
    // Everything is released afterwards.
    EXPECT_EQ(ring.song, nullptr);
    EXPECT_EQ(SongGetTime(&song), 0);
}

TEST(OfflineRender, NothingToRender) {
    std::vector<std::int16_t> out;
    EXPECT_FALSE(RenderOffline(nullptr, 100, out));
    Song song{};
    song.defaultBpm = 125;
    EXPECT_TRUE(RenderOffline(&song, 0, out));
    EXPECT_TRUE(out.empty());
}

// The stream goes to the sink part by part: the prefilled ring, then one
// block at a time. A sink that refuses a part ends the rendering there.
struct CountingSink {
    std::vector<std::int64_t> parts;
    std::size_t refuseAt = 0;  // 0: never
};
bool CountPart(void* context, const std::int16_t*, std::int64_t frameCount) {
    auto& sink = *static_cast<CountingSink*>(context);
    sink.parts.push_back(frameCount);
    return sink.parts.size() != sink.refuseAt;
}

TEST_F(OfflineRenderTest, HandsThePartsToTheSinkUntilItRefuses) {
    CountingSink all;
    ASSERT_TRUE(RenderOfflineTo(song, 88400 + 884 + 10, FrameSink{CountPart, &all}));
    EXPECT_EQ(all.parts, (std::vector<std::int64_t>{88400, 884, 10}));

    CountingSink refusing;
    refusing.refuseAt = 2;
    EXPECT_FALSE(RenderOfflineTo(song, 10 * 88400, FrameSink{CountPart, &refusing}));
    EXPECT_EQ(refusing.parts.size(), 2u);
    EXPECT_EQ(ring.samples, nullptr) << "the buffers are released";
}

}  // namespace

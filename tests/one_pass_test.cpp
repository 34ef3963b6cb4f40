// One pass of a song: up to the first row played a second time at the same
// order position. Jumps back end it, pattern loops and delays do not.
#include "mixer/one_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/offline_render.h"
#include "module/xm_reader.h"
#include "support/xm_writer.h"

namespace {

constexpr std::int64_t FramesPerTick125 = 882;  // one tick at 125 BPM, 44100 Hz

constexpr std::uint8_t PositionJump = 0x0B;
constexpr std::uint8_t PatternBreak = 0x0D;
constexpr std::uint8_t Extended = 0x0E;
constexpr std::uint8_t SpeedOrTempo = 0x0F;
constexpr std::uint8_t GlobalVolumeSlide = 17;

XmPattern Rows(std::int32_t rows) {
    XmPattern pattern;
    pattern.rows = rows;
    return pattern;
}

// Speed 3 at 125 BPM, one channel, the given patterns and orders.
XmModule Module(std::vector<XmPattern> patterns, std::vector<std::uint8_t> orders) {
    XmModule module;
    module.channels = 1;
    module.speed = 3;
    module.patterns = std::move(patterns);
    module.orders = std::move(orders);
    module.instruments = {OneSampleInstrument(RampSample(300))};
    return module;
}

void Put(XmPattern& pattern, std::int32_t row, std::uint8_t effect, std::uint8_t parameter) {
    SetCell(pattern, 1, row, 0, Cell(0, 0, 0, effect, parameter));
}

std::int64_t PassFrames(const XmModule& module, std::int64_t limit = OnePassLimitFrames) {
    const std::vector<std::uint8_t> bytes = WriteXm(module);
    Song* song = LoadXmBytes(bytes);
    if (song == nullptr) return -1;
    const std::int64_t frames = OnePassFrames(song, limit);
    SongFree(song);
    return frames;
}

struct PassCase {
    std::string name;
    XmModule module;
    std::int64_t ticks;  // at 882 frames each
};

std::vector<PassCase> PassCases() {
    std::vector<PassCase> cases;
    cases.push_back({"wrap to order 0", Module({Rows(16)}, {0}), 16 * 3});
    {
        // Order 1 jumps back to order 0 on its row 3: rows 0..15, then 0..3.
        XmPattern jumper = Rows(8);
        Put(jumper, 3, PositionJump, 0);
        cases.push_back({"position jump back", Module({Rows(16), jumper}, {0, 1, 0}), (16 + 4) * 3});
    }
    {
        // The first row jumps over order 1 to order 2, which jumps back to
        // order 1: order 1 is played for the first time, then the pass ends
        // at order 2 again. Only a row already played ends the pass.
        XmPattern skip = Rows(4);
        Put(skip, 0, PositionJump, 2);
        XmPattern back = Rows(4);
        Put(back, 3, PositionJump, 1);
        cases.push_back({"jump back to an order not yet played", Module({skip, Rows(8), back}, {0, 1, 2}),
                         (1 + 4 + 8) * 3});
    }
    {
        // Rows 0..1 of order 0, then the same pattern at order 1 from row 4:
        // the same pattern at another order is not a repeat.
        XmPattern broken = Rows(8);
        Put(broken, 1, PatternBreak, 0x04);
        cases.push_back({"break to row 4 of the next order", Module({broken}, {0, 0}), (2 + 4) * 3});
    }
    {
        // Restart position 1: after order 1 the song goes on at order 1.
        XmModule restart = Module({Rows(4), Rows(6)}, {0, 1});
        restart.restartPosition = 1;
        cases.push_back({"wrap to the restart position", restart, (4 + 6) * 3});
    }
    {
        // E60 on row 2, E62 on row 5: rows 0..5, 2..5 twice more, then 6..7.
        XmPattern loop = Rows(8);
        Put(loop, 2, Extended, 0x60);
        Put(loop, 5, Extended, 0x62);
        cases.push_back({"pattern loop", Module({loop}, {0}), (6 + 4 + 4 + 2) * 3});
    }
    {
        // EE2 on row 1 at speed 3 makes that row 3 + 2 x 3 ticks long.
        XmPattern delay = Rows(4);
        Put(delay, 1, Extended, 0xE2);
        cases.push_back({"pattern delay", Module({delay}, {0}), 3 * 3 + 9});
    }
    {
        // Speed 5 from row 2 on.
        XmPattern speed = Rows(4);
        Put(speed, 2, SpeedOrTempo, 5);
        cases.push_back({"speed change", Module({speed}, {0}), 2 * 3 + 2 * 5});
    }
    return cases;
}

}  // namespace

TEST(OnePass, FramesOfTestModules) {
    for (const PassCase& c : PassCases()) {
        EXPECT_EQ(PassFrames(c.module), c.ticks * FramesPerTick125) << c.name;
    }
}

TEST(OnePass, StoredSongIs672RowsOf5292Frames) {
    const std::vector<std::uint8_t> bytes(embeddedSong, embeddedSong + embeddedSongSize);
    Song* song = LoadXmBytes(bytes);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(OnePassFrames(song), 672 * 5292);
    SongFree(song);
}

TEST(OnePass, LimitCutsThePass) {
    const XmModule module = Module({Rows(16)}, {0});
    EXPECT_EQ(PassFrames(module, 1000), 1000);
    EXPECT_EQ(PassFrames(module, 0), 0);
}

// A pass is measured by playing the song's ticks; what they change beyond
// the play-start reset (a finetune written into the shared sample, the
// global volume slide memory kept in the song) must not reach the rendering
// that follows.
TEST(OnePass, MeasuringLeavesTheRenderingUnchanged) {
    XmModule module = Module({Rows(16)}, {0});
    module.channels = 2;
    XmPattern& pattern = module.patterns[0];
    SetCell(pattern, 2, 0, 0, Cell(49, 1, 0, GlobalVolumeSlide, 0x00));
    SetCell(pattern, 2, 3, 1, Cell(49, 1, 0, Extended, 0x58));
    SetCell(pattern, 2, 8, 1, Cell(52, 1));
    SetCell(pattern, 2, 10, 0, Cell(0, 0, 0, GlobalVolumeSlide, 0x02));
    const std::vector<std::uint8_t> bytes = WriteXm(module);
    const std::int64_t frames = 16 * 3 * FramesPerTick125;

    Song* fresh = LoadXmBytes(bytes);
    ASSERT_NE(fresh, nullptr);
    std::vector<std::int16_t> expected;
    ASSERT_TRUE(RenderOffline(fresh, frames, expected));
    SongFree(fresh);

    Song* measured = LoadXmBytes(bytes);
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(OnePassFrames(measured), frames);
    std::vector<std::int16_t> rendered;
    ASSERT_TRUE(RenderOffline(measured, frames, rendered));
    SongFree(measured);
    EXPECT_TRUE(rendered == expected);
}

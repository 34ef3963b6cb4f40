// The tick driver: tick lengths, the walk through rows and orders, pattern
// delay and speed changes, the play-start reset, and rows that do not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/song.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"
#include "support/sequencer_harness.h"
#include "support/xm_writer.h"

namespace {

struct TempoCase {
    std::int32_t bpm;
    std::int32_t storedBpm;
    std::int32_t samplesPerTick;
};

// Each case passes one tempo to SetBPM on a fresh Song. The expected frames per tick are 110250
// divided by the stored tempo, with the remainder dropped: 125 gives 882, 32 gives 3445 and 32767
// gives 3.
TEST(SetBPM, TickLengthInFramesAtTheMixRate) {
    const TempoCase cases[] = {
        {125, 125, 882}, {126, 126, 875}, {32, 32, 3445}, {255, 255, 432},
        // Tempos whose quotient is exact, where a double-precision 0.4 or
        // 0.001 would give one frame less.
        {7, 7, 15750}, {14, 14, 7875}, {21, 21, 5250}, {42, 42, 2625}, {63, 63, 1750}, {147, 147, 750},
        {1, 1, 110250}, {32767, 32767, 3},
        // No usable tempo: the default of 125 stands in and is stored.
        {0, 125, 882}, {-7, 125, 882},
    };
    for (const TempoCase& c : cases) {
        // A fresh value-initialised Song for each case, so a tempo stored by the previous case
        // cannot hide a wrong result.
        Song song{};
        SetBPM(&song, c.bpm);
        EXPECT_EQ(song.bpm, c.storedBpm) << c.bpm;
        EXPECT_EQ(song.samplesPerTick, c.samplesPerTick) << c.bpm;
    }
}

// One Song is reused for all 32767 tempos, so each call must overwrite samplesPerTick completely.
// ASSERT stops at the first wrong tempo rather than reporting thousands of failures.
TEST(SetBPM, EqualsTheIntegerQuotientForEveryTempo) {
    Song song{};
    for (std::int32_t bpm = 1; bpm <= 32767; ++bpm) {
        SetBPM(&song, bpm);
        ASSERT_EQ(song.samplesPerTick, 110250 / bpm) << bpm;
    }
}

// Two channels and one empty pattern of the given length. Every order plays pattern 0, so three
// orders play the same pattern three times.
XmModule PlainModule(std::int32_t rows, std::int32_t orders) {
    XmModule m;
    m.channels = 2;
    m.patterns = {XmPattern{}};
    m.patterns[0].rows = rows;
    m.orders.assign(static_cast<std::size_t>(orders), 0);
    return m;
}

// Counts the ticks of the row that the next tick starts.
int TicksOfNextRow(SequencerHarness& h) {
    // The do-while always runs at least once, so the row tick itself is counted. This relies on
    // tick already being advanced when a tick returns.
    int ticks = 0;
    do {
        h.Tick();
        ++ticks;
    } while (h.song->tick != 0);
    return ticks;
}

TEST(SongTick, RowOfSixTicksAtDefaultSpeedLasts5292Frames) {
    SequencerHarness h(PlainModule(4, 1));
    ASSERT_TRUE(h.Loaded());
    EXPECT_EQ(h.song->samplesPerTick, 882);
    std::int32_t frames = 0;
    int ticks = 0;
    do {
        // The length is read before the tick runs, so each tick adds the value in force while it
        // plays. At speed 6 this gives 6 × 882 = 5292.
        frames += h.song->samplesPerTick;
        h.Tick();
        ++ticks;
    } while (h.song->tick != 0);
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(frames, 5292);
}

TEST(SongTick, RowsAdvanceOnRowTicksOnlyAndPatternsFollowTheOrders) {
    XmModule m = PlainModule(3, 2);
    m.speed = 2;
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    struct Expected {
        std::int32_t order, row, tick;
    };
    // State after each tick: the row tick sets order and row, the tick
    // count runs 0..speed-1 and is already advanced when SongTick returns.
    const Expected expected[] = {{0, 0, 1}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, 2, 1}, {0, 2, 0},
                                 {1, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}, {1, 2, 1}, {1, 2, 0},
                                 {0, 0, 1}};
    // Two orders of 3 rows at speed 2 take 12 ticks. The 13th tick shows play wrapping back to
    // order 0, row 0; ticksRun in the message names the failing tick.
    for (const Expected& e : expected) {
        h.Tick();
        EXPECT_EQ(h.song->orderIndex, e.order) << h.ticksRun;
        EXPECT_EQ(h.song->row, e.row) << h.ticksRun;
        EXPECT_EQ(h.song->tick, e.tick) << h.ticksRun;
    }
}

TEST(SongTick, AfterTheLastOrderTheSongGoesOnAtItsRestartPosition) {
    struct Case {
        std::int32_t restart;
        std::int32_t expectedOrder;
    };
    // A restart position outside the song's orders restarts from the top.
    const Case cases[] = {{0, 0}, {3, 3}, {10, 10}, {11, 0}, {200, 0}};
    for (const Case& c : cases) {
        // Eleven orders, numbered 0 to 10, of a 2-row pattern at speed 1. Each tick is a row, so
        // order 10, row 1 is the song's last row. Restart 10 is the last order that exists, while
        // 11 and 200 fall outside and give 0.
        XmModule m = PlainModule(2, 11);
        m.speed = 1;
        m.restartPosition = c.restart;
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        ASSERT_TRUE(h.RunToRow(10, 1, 100)) << c.restart;
        // The tick after the last row must land on row 0 of the restart order.
        h.Tick();
        EXPECT_EQ(h.song->orderIndex, c.expectedOrder) << c.restart;
        EXPECT_EQ(h.song->row, 0) << c.restart;
    }
}

TEST(SongTick, PatternDelayLengthensTheRowBySpeedTicksPerStep) {
    XmModule m = PlainModule(4, 1);
    // Row 1, channel 1 gets effect 14 with 0xE2, a delay of 2 steps. Each step adds speed ticks,
    // so row 1 lasts 6 + 2 × 6 = 18 ticks.
    SetCell(m.patterns[0], 2, 1, 1, Cell(0, 0, 0, 14, 0xE2));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    EXPECT_EQ(TicksOfNextRow(h), 6);
    // Row 1's row tick stores 2 × 6 = 12 extra ticks. The tick counter is then already 1, which is
    // why the count below starts at 1.
    h.Tick();
    EXPECT_EQ(h.song->patternDelayTicks, 12);
    int ticks = 1;
    std::int32_t highestTick = 0;
    while (h.song->tick != 0) {
        highestTick = std::max(highestTick, h.song->tick);
        EXPECT_EQ(h.song->row, 1);
        h.Tick();
        ++ticks;
    }
    // Ticks 0 to 17 all stay on row 1, so the counter runs past speed while the delay lasts. The
    // delay is used up by the time tick wraps to 0.
    EXPECT_EQ(ticks, 18);
    EXPECT_EQ(highestTick, 17);
    EXPECT_EQ(h.song->patternDelayTicks, 0);
    // The following row is back to 6 ticks; the delay does not carry over.
    EXPECT_EQ(TicksOfNextRow(h), 6);
}

TEST(SongTick, SpeedSetOnTheRowTickDecidesThatRowsLength) {
    XmModule m = PlainModule(4, 1);
    // Effect 15 with 0x03 on row 1. Row 0 still lasts 6 ticks, while row 1 already lasts 3, so the
    // new speed applies to the row that set it.
    SetCell(m.patterns[0], 2, 1, 0, Cell(0, 0, 0, 15, 0x03));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    EXPECT_EQ(TicksOfNextRow(h), 6);
    EXPECT_EQ(TicksOfNextRow(h), 3);
    EXPECT_EQ(TicksOfNextRow(h), 3);
}

TEST(SongTick, SpeedZeroMakesEveryTickARowTick) {
    XmModule m = PlainModule(4, 1);
    // Effect 15 with parameter 0 sets speed 0 on row 1.
    SetCell(m.patterns[0], 2, 1, 0, Cell(0, 0, 0, 15, 0x00));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    EXPECT_EQ(TicksOfNextRow(h), 6);
    // After row 1's row tick, tick stays 0 and each further call plays a new row.
    h.Tick();
    EXPECT_EQ(h.song->speed, 0);
    EXPECT_EQ(h.song->tick, 0);
    for (std::int32_t row = 2; row < 4; ++row) {
        h.Tick();
        EXPECT_EQ(h.song->row, row);
        EXPECT_EQ(h.song->tick, 0);
    }
}

TEST(SongTick, AtSpeedOneNoLaterTickEffectRuns) {
    XmModule m = PlainModule(8, 1);
    m.speed = 1;
    m.instruments = {OneSampleInstrument(RampSample(64), "")};
    // A volume slide only acts on later ticks; a set volume on the row tick.
    SetCell(m.patterns[0], 2, 0, 0, Cell(49, 1, 0x30, 10, 0x0F));
    // Row 0's volume column 0x30 gives volume 32, and effect 10 slides it down by 15. Every later
    // row repeats the slide, so at speed 1 the volume holding at 32 over 8 rows shows the slide
    // never ran.
    for (int row = 1; row < 8; ++row) SetCell(m.patterns[0], 2, row, 0, Cell(0, 0, 0, 10, 0x0F));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    const std::uint8_t text[] = {'Q'};
    PrepareLetterText(text);
    for (int i = 0; i < 8; ++i) {
        // currentLetter is cleared before each tick, so 'q' afterwards proves the letter track
        // produced it on that very tick.
        currentLetter = 0;
        h.Tick();
        EXPECT_EQ(h.song->tick, 0);
        EXPECT_EQ(h.ChannelAt(0).volume, 32);
        EXPECT_EQ(currentLetter, 'q') << "the letter track runs on every tick";
    }
    // Clears the letter text set above so it does not stay in place for later tests.
    PrepareLetterText({});
}

TEST(ResetSongPlayback, PlayingTheSongAgainStartsFromTheTop) {
    XmModule m = PlainModule(4, 3);
    m.speed = 5;
    m.bpm = 140;
    SetCell(m.patterns[0], 2, 0, 0, Cell(0, 0, 0, 17, 0x0F));  // H0F: global slide down
    SetCell(m.patterns[0], 2, 1, 1, Cell(0, 0, 0, 15, 0x40));  // F40: 64 BPM
    SetCell(m.patterns[0], 2, 2, 1, Cell(0, 0, 0, 15, 0x03));  // F03: speed 3
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // Row 0 slides the global volume over 5 ticks. Row 1 sets 64 BPM and row 2 sets speed 3, so
    // after 23 ticks volume, speed and tempo all differ from the module's start values.
    h.RunTicks(23);
    ASSERT_NE(h.song->globalVolume, 64);
    ASSERT_EQ(h.song->speed, 3);
    ASSERT_EQ(h.song->bpm, 64);
    // Set by hand so the reset of channel state can be seen as well.
    h.ChannelAt(0).volume = 33;
    h.Restart();
    EXPECT_EQ(h.song->orderIndex, 0);
    EXPECT_EQ(h.song->row, 0);
    EXPECT_EQ(h.song->tick, 0);
    EXPECT_EQ(h.song->nextRow, -1);
    EXPECT_EQ(h.song->nextOrder, -1);
    EXPECT_EQ(h.song->speed, 5);
    EXPECT_EQ(h.song->bpm, 140);
    // Recomputed from the module's tempo: 110250 / 140 = 787, not the value for the 64 BPM set
    // during play.
    EXPECT_EQ(h.song->samplesPerTick, 110250 / 140);
    EXPECT_EQ(h.song->globalVolume, 64);
    EXPECT_EQ(h.song->patternDelayTicks, 0);
    EXPECT_EQ(h.song->samplesLeftInTick, 0);
    EXPECT_EQ(h.song->elapsedMs, 0);
    // The slide memory is kept from the first play.
    EXPECT_EQ(h.song->globalVolumeSlideMemory, 0x0F);
    EXPECT_EQ(h.ChannelAt(0).volume, 0);
    // Channel 1 is back on its own voice, not on its twin at 33.
    EXPECT_EQ(h.ChannelAt(1).voice, &voiceTable[1]);
    // The first tick after the restart plays order 0, row 0 again.
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 0);
    EXPECT_EQ(h.song->row, 0);
}

TEST(ResetSongPlayback, ChannelsBeyondTheThirtySecondAreNotPlayed) {
    XmModule m = PlainModule(2, 1);
    m.channels = 40;
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // The module has 40 channels, but only 32 are active, and channel 31 still has its own voice.
    EXPECT_EQ(ActiveChannelCount(h.song), 32);
    EXPECT_EQ(h.ChannelAt(31).voice, &voiceTable[31]);
    // At the default speed of 6, 30 ticks play 5 rows, so the single order of 2 rows wraps round.
    // The order must remain 0.
    h.RunTicks(30);
    EXPECT_EQ(h.song->orderIndex, 0);
}

// A key-off channel whose fade-out keeps falling shows whether a row that
// does not exist still runs every channel's work.
XmModule FadingModule() {
    XmModule m;
    m.channels = 1;
    XmInstrument inst = OneSampleInstrument(RampSample(64), "");
    inst.fadeout = 0x100;  // 512 per tick once released
    m.instruments = {inst};
    // Speed 1 makes each tick a row tick, so one Tick moves exactly one row.
    m.speed = 1;
    return m;
}

TEST(SongTick, ABreakToARowTheNextPatternLacksPlaysAnEmptyRow) {
    XmModule m = FadingModule();
    m.patterns = {XmPattern{}, XmPattern{}, XmPattern{}};
    m.patterns[0].rows = 2;
    m.patterns[1].rows = 32;
    m.patterns[2].rows = 2;
    m.orders = {0, 1, 2};
    // Row 0 starts note 49 with instrument 1.
    SetCell(m.patterns[0], 1, 0, 0, Cell(49, 1));
    SetCell(m.patterns[0], 1, 1, 0, Cell(97, 0, 0, 13, 0x40));  // key off, break to row 40
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // Rows 0 and 1 have played, so the note is released and fading.
    h.RunTicks(2);
    const std::int32_t fadeoutBefore = h.ChannelAt(0).fadeout;
    // Order 1, row 40 lies past the 32-row pattern, yet the tick reports that position. It still
    // lowers the fade-out by 512 and queues order 2, row 0.
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 1);
    EXPECT_EQ(h.song->row, 40);
    EXPECT_EQ(h.ChannelAt(0).fadeout, fadeoutBefore - 512);
    EXPECT_EQ(h.song->nextOrder, 2);
    EXPECT_EQ(h.song->nextRow, 0);
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 2);
    EXPECT_EQ(h.song->row, 0);
}

TEST(SongTick, APatternOfNoRowsPlaysOneEmptyRow) {
    XmModule m = FadingModule();
    m.patterns = {XmPattern{}, XmPattern{}};
    m.patterns[0].rows = 2;
    m.patterns[1].rows = 0;
    m.orders = {0, 1, 0};
    SetCell(m.patterns[0], 1, 0, 0, Cell(49, 1));
    // Note 97 releases the note, as in the break test.
    SetCell(m.patterns[0], 1, 1, 0, Cell(97));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.RunTicks(2);
    const std::int32_t fadeoutBefore = h.ChannelAt(0).fadeout;
    // Pattern 1 has no rows, yet the tick sits at order 1, row 0 and still fades the channel. The
    // next tick moves on to order 2.
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 1);
    EXPECT_EQ(h.song->row, 0);
    EXPECT_EQ(h.ChannelAt(0).fadeout, fadeoutBefore - 512);
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 2);
    EXPECT_EQ(h.song->row, 0);
}

TEST(SongTick, ASongWithoutOrdersPlaysEmptyRowsOfAMissingPattern) {
    XmModule m = PlainModule(4, 1);
    // With songLength 0 the position stays at order 0. Rows run 0 to 63, 64 rows rather than
    // pattern 0's 4.
    m.songLength = 0;
    m.speed = 1;
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    for (std::int32_t row = 0; row < 64; ++row) {
        h.Tick();
        ASSERT_EQ(h.song->orderIndex, 0);
        ASSERT_EQ(h.song->row, row);
    }
    // The 65th tick wraps back to row 0.
    h.Tick();
    EXPECT_EQ(h.song->orderIndex, 0);
    EXPECT_EQ(h.song->row, 0);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty vector, because the two iterators compare equal
    // at once.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every module of the corpus plays a few thousand ticks; the position stays
// inside the song and every channel keeps driving a voice of its own pair.
TEST(SongTick, CorpusModulesPlayWithoutLeavingTheSong) {
    const std::filesystem::path corpus = GUNTAVEL_CORPUS_DIR;
    // Fails outright if the directory is absent, rather than passing with nothing played.
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "no test modules at " << corpus;
    int played = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".xm") continue;
        SequencerHarness h(ReadFile(entry.path()));
        ASSERT_TRUE(h.Loaded()) << entry.path();
        const int channels = ActiveChannelCount(h.song);
        for (int i = 0; i < 4000; ++i) {
            h.Tick();
            ASSERT_GE(h.song->orderIndex, 0) << entry.path();
            // With songLength 0 the bound becomes 1, so order 0 is still allowed, as in the test
            // of a song without orders.
            ASSERT_LT(h.song->orderIndex, std::max<std::int32_t>(h.song->songLength, 1)) << entry.path();
            ASSERT_GE(h.song->globalVolume, 0);
            ASSERT_LE(h.song->globalVolume, 64);
            for (int c = 0; c < channels; ++c) {
                const std::int32_t slot = h.ChannelAt(c).voice->index;
                // Channel c may drive voice c or its twin c + 32, the slot a restarted note moves
                // to.
                ASSERT_TRUE(slot == c || slot == c + 32) << entry.path() << " channel " << c;
            }
        }
        ++played;
    }
    // At least one module must have been found, or the test would prove nothing.
    EXPECT_GT(played, 0);
}

}  // namespace

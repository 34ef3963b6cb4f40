// The later ticks of a row: the effects that act over time, the volume
// column's repeating part and the request bits they leave for the voice.
#include <gtest/gtest.h>

#include <vector>

#include "module/song.h"
#include "player/channel.h"
#include "support/sequencer_harness.h"
#include "support/xm_writer.h"

namespace {

constexpr std::uint8_t C4 = 49;  // note 48 counted from 0

XmInstrument PlainInstrument() {
    // A 1024-frame ramp, long enough that no tested note runs off its end.
    XmSample s = RampSample(1024);
    return OneSampleInstrument(s, "");  // an empty name: never a phoneme
}

// Defaults: one channel, speed 6 and the linear table. There is one 8-row pattern, and the plain
// instrument is instrument 1.
XmModule TickModule(std::int32_t channels = 1, std::int32_t speed = 6, std::uint16_t flags = SongLinearTable) {
    XmModule m;
    m.channels = channels;
    m.speed = speed;
    m.flags = flags;
    m.patterns = {XmPattern{}};
    m.patterns[0].rows = 8;
    m.instruments = {PlainInstrument()};
    return m;
}

void Put(XmModule& m, std::int32_t row, std::int32_t channel, PatternCell cell) {
    // Uses the module's own channel count, so the cell lands where the pattern layout expects it.
    SetCell(m.patterns[0], m.channels, row, channel, cell);
}

TEST(TickEffects, VibratoPhaseWrapsFrom31By15ToMinus18) {
    struct Case {
        std::uint8_t volumeColumn, effect, parameter;
    } cases[] = {
        {0x00, 4, 0xF1},
        {0x00, 6, 0x00},
        {0xB1, 0, 0x00},  // the volume column's vibrato moves the phase too
    };
    for (const Case& c : cases) {
        XmModule m = TickModule();
        Put(m, 0, 0, Cell(C4, 1, c.volumeColumn, c.effect, c.parameter));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        // The row tick starts the note.
        h.Tick();
        Channel& ch = h.ChannelAt(0);
        EXPECT_EQ(ch.vibratoPos, 0) << "the row tick does not move the phase";
        // Speed and phase are set by hand. 31 + 15 = 46 wraps to 46 − 64 = −18, and the next tick
        // gives −18 + 15 = −3.
        ch.vibratoSpeed = 15;
        ch.vibratoPos = 31;
        h.Tick();
        EXPECT_EQ(ch.vibratoPos, -18) << int(c.effect);
        h.Tick();
        EXPECT_EQ(ch.vibratoPos, -3) << int(c.effect);
    }
}

TEST(TickEffects, ArpeggioCyclesThroughTheThreeNotes) {
    struct Case {
        std::uint16_t flags;
        std::uint8_t parameter;
        std::vector<std::int32_t> deltas;  // ticks 1 to 5
    } cases[] = {
        {SongLinearTable, 0x37, {192, 448, 0, 192, 448}},
        // Amiga periods of notes 48 and 60: 1712 and 856.
        {0, 0xC0, {-856, 0, 0, -856, 0}},
        {SongLinearTable, 0x00, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        XmModule m = TickModule(1, 6, c.flags);
        Put(m, 0, 0, Cell(C4, 1, 0, 0, c.parameter));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        // The base period from the row tick. The arpeggio must leave it alone and act only through
        // periodDelta.
        const std::int32_t period = h.ChannelAt(0).period;
        // Tick n uses n mod 3: 1 takes the high nibble, 2 the low and 0 none. On the linear table
        // 0x37 gives 3 × 64 = 192 and 7 × 64 = 448.
        for (std::int32_t expected : c.deltas) {
            h.Tick();
            EXPECT_EQ(h.ChannelAt(0).periodDelta, expected) << "tick " << h.ticksRun - 1;
            EXPECT_EQ(h.ChannelAt(0).period, period);
        }
        // Row 1's row tick.
        h.Tick();
        EXPECT_EQ(h.ChannelAt(0).periodDelta, 0) << "the row tick clears the offset";
    }
}

TEST(TickEffects, PortamentoUpStopsAt56AndDownHasNoLimit) {
    struct Case {
        std::uint8_t effect, parameter;
        std::int32_t start;
        std::vector<std::int32_t> periods;
    } cases[] = {
        {1, 0x20, 300, {172, 56, 56}},
        {1, 0x01, 4608, {4604, 4600, 4596}},
        {2, 0x20, 65000, {65128, 65256, 65384}},
    };
    // Each later tick moves the period by 4 × parameter, and 0x20 gives 128. Up from 300 goes to
    // 172, then stops at 56 instead of 44; down from 65000 keeps adding 128.
    for (const Case& c : cases) {
        XmModule m = TickModule();
        Put(m, 0, 0, Cell(C4, 1, 0, c.effect, c.parameter));
        Put(m, 1, 0, Cell(0, 0, 0, c.effect, 0x00));  // the memory carries on
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        // Forced after the row tick so the bound is reached within a few ticks.
        h.ChannelAt(0).period = c.start;
        for (std::int32_t expected : c.periods) {
            h.Tick();
            EXPECT_EQ(h.ChannelAt(0).period, expected) << int(c.effect);
        }
        // These 4 ticks finish row 0 and play row 1's ticks 0 and 1. The next 2 ticks then fall on
        // row 1.
        h.RunTicks(4);
        const std::int32_t before = h.ChannelAt(0).period;
        h.RunTicks(2);
        // Row 1's zero parameter reuses the remembered one, so two ticks move the period by 2 × 4
        // × parameter.
        const std::int32_t step = 2 * 4 * c.parameter;
        EXPECT_EQ(h.ChannelAt(0).period, c.effect == 1 ? std::max(56, before - step) : before + step);
    }
}

// A looping slide can run for hours; the pitch stops at the end of the
// range instead of wrapping round to a high note.
TEST(TickEffects, UnboundedSlidesStopAtTheEndOfTheIntegerRange) {
    XmModule m = TickModule();
    Put(m, 0, 0, Cell(C4, 1, 0xEF, 2, 0xFF));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    // Portamento down 0xFF adds 4 × 255 = 1020 per tick, reaching INT32_MAX − 480, then INT32_MAX.
    // The column's 0xEF pans right by 15 per tick, so from 20 below the limit it also stops at
    // INT32_MAX.
    h.ChannelAt(0).period = INT32_MAX - 1500;
    h.ChannelAt(0).panning = INT32_MAX - 20;
    const std::int32_t periods[] = {INT32_MAX - 480, INT32_MAX, INT32_MAX};
    for (std::int32_t period : periods) {
        h.Tick();
        EXPECT_EQ(h.ChannelAt(0).period, period);
    }
    EXPECT_EQ(h.ChannelAt(0).panning, INT32_MAX);
}

TEST(TickEffects, TonePortamentoSlidesToTheTargetAndStops) {
    XmModule m = TickModule();
    Put(m, 0, 0, Cell(C4, 1));
    Put(m, 1, 0, Cell(C4 + 1, 0, 0, 3, 0x06));  // 24 units per tick toward 64 below
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // Row 0's 6 ticks plus row 1's row tick, which sets the target without moving. From 4608 the
    // slide goes 4584, 4560, then reaches 4544 rather than overshooting to 4536, and holds there.
    h.RunTicks(7);
    const std::int32_t expected[] = {4584, 4560, 4544, 4544, 4544};
    for (std::int32_t period : expected) {
        h.Tick();
        EXPECT_EQ(h.ChannelAt(0).period, period);
    }
}

TEST(TickEffects, VolumeSlidesShareOneMemoryAndStopAtTheBounds) {
    struct Case {
        PatternCell row0, row1;
        std::vector<std::int32_t> volumes;  // after ticks 1..5 of row 0, then 1..2 of row 1
    } cases[] = {
        {Cell(C4, 1, 0, 10, 0x0F), Cell(0, 0, 0, 10, 0x00), {49, 34, 19, 4, 0, 0, 0}},
        {Cell(C4, 1, 0x30, 10, 0x04), Cell(0, 0, 0, 6, 0x00), {28, 24, 20, 16, 12, 8, 4}},
        {Cell(C4, 1, 0x30, 10, 0xA4), Cell(0, 0, 0, 5, 0x00), {42, 52, 62, 64, 64, 64, 64}},
        // The up nibble wins; a volume set above 64 comes down to 64.
        {Cell(C4, 1, 0, 12, 0x50), Cell(0, 0, 0, 10, 0x11), {80, 80, 80, 80, 80, 64, 64}},
        // The column's slides act on the row tick as well.
        {Cell(C4, 1, 0x62), Cell(0, 0, 0x72), {60, 58, 56, 54, 52, 56, 58}},
        // Fine slides in the column act on the row tick only.
        {Cell(C4, 1, 0x82), Cell(0, 0, 0x92), {62, 62, 62, 62, 62, 64, 64}},
        {Cell(C4, 1, 0, 14, 0xC2), Cell(0, 0, 0x20, 14, 0xC0), {64, 0, 0, 0, 0, 16, 16}},
    };
    int index = 0;
    // In the first case 64 drops by 15 per tick until 0 stops it, and row 1's zero parameter
    // continues from memory. The second and third cases show effects 6 and 5 with zero reusing the
    // 4 and 10 left by effect 10.
    for (const Case& c : cases) {
        XmModule m = TickModule();
        Put(m, 0, 0, c.row0);
        Put(m, 1, 0, c.row1);
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        // The row tick is run but not recorded.
        h.Tick();
        std::vector<std::int32_t> seen;
        for (int i = 0; i < 5; ++i) {
            h.Tick();
            seen.push_back(h.ChannelAt(0).volume);
        }
        // Row 1's row tick, left unrecorded. The column slides in case 4 already move 52 to 54 on
        // this tick, so the next sample is 56.
        h.Tick();
        for (int i = 0; i < 2; ++i) {
            h.Tick();
            seen.push_back(h.ChannelAt(0).volume);
        }
        EXPECT_EQ(seen, c.volumes) << "case " << index;
        ++index;
    }
}

TEST(TickEffects, PanningSlidesOfTheEffectAreBoundedThoseOfTheColumnAreNot) {
    struct Case {
        PatternCell cell;
        std::int32_t start;
        std::vector<std::int32_t> pannings;
    } cases[] = {
        {Cell(C4, 1, 0, 25, 0x04), 10, {6, 2, 0, 0, 0}},
        {Cell(C4, 1, 0, 25, 0x40), 245, {249, 253, 255, 255, 255}},
        {Cell(C4, 1, 0, 25, 0x44), 100, {104, 108, 112, 116, 120}},
        {Cell(C4, 1, 0xD4), 6, {2, -2, -6, -10, -14}},
        {Cell(C4, 1, 0xE4), 250, {254, 258, 262, 266, 270}},
    };
    for (const Case& c : cases) {
        XmModule m = TickModule();
        Put(m, 0, 0, c.cell);
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        // Forced after the row tick so both bounds are hit within five ticks.
        h.ChannelAt(0).panning = c.start;
        std::vector<std::int32_t> seen;
        for (int i = 0; i < 5; ++i) {
            h.Tick();
            seen.push_back(h.ChannelAt(0).panning);
            // The request is set on every later tick, even when the bound leaves the panning
            // unchanged at 0 or 255.
            EXPECT_TRUE(h.ChannelAt(0).flags & PanningChanged);
        }
        EXPECT_EQ(seen, c.pannings) << c.start;
    }
}

TEST(TickEffects, MultiRetriggerChangesTheVolumeByItsTable) {
    struct Case {
        std::uint8_t r;
        std::int32_t start, volume;
    } cases[] = {
        {1, 64, 63}, {2, 64, 62}, {3, 64, 60}, {4, 64, 56}, {5, 10, 0}, {6, 64, 42}, {7, 63, 31},
        {8, 80, 64}, {9, 64, 64}, {10, 20, 22}, {11, 20, 24}, {12, 20, 28}, {13, 60, 64},
        {14, 50, 64}, {14, 31, 46}, {15, 20, 40}, {0, 80, 80},
    };
    for (const Case& c : cases) {
        XmModule m = TickModule();
        // The high nibble r picks the volume change and the low nibble 3 sets the interval, so the
        // restart falls on tick 3.
        Put(m, 0, 0, Cell(C4, 1, 0, 27, static_cast<std::uint8_t>(c.r << 4 | 3)));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        Channel& ch = h.ChannelAt(0);
        ch.volume = c.start;
        // Ticks 1 and 2 change neither volume nor voice.
        h.RunTicks(2);
        EXPECT_EQ(ch.volume, c.start) << int(c.r);
        EXPECT_EQ(ch.voice, &voiceTable[0]);
        h.Tick();
        EXPECT_EQ(ch.volume, c.volume) << int(c.r);
        // With r 0 only NoteStart is requested. Every other case also requests a volume change,
        // even r 9, which leaves 64 at 64.
        EXPECT_EQ(ch.flags & (NoteStart | VolumeChanged), c.r == 0 ? NoteStart : NoteStart | VolumeChanged) << int(c.r);
        EXPECT_EQ(ch.voice, &voiceTable[32]) << "the restart moves a sounding channel to its twin";
    }
}

TEST(TickEffects, RetriggerAndNoteCutFallOnTheirTicks) {
    struct Case {
        std::uint8_t parameter;
        std::vector<bool> starts;  // ticks 1..5
        std::vector<std::int32_t> volumes;
    } cases[] = {
        {0x92, {false, true, false, true, false}, {64, 64, 64, 64, 64}},
        {0x90, {false, false, false, false, false}, {64, 64, 64, 64, 64}},
        {0xC2, {false, false, false, false, false}, {64, 0, 0, 0, 0}},
        {0xC0, {false, false, false, false, false}, {64, 64, 64, 64, 64}},  // tick 0 never reaches here
        {0xC9, {false, false, false, false, false}, {64, 64, 64, 64, 64}},
    };
    // 0x92 restarts on ticks 2 and 4, and 0x90 never. 0xC2 cuts to 0 on tick 2, while 0xC9 names a
    // tick past the row's 6, so it never cuts.
    for (const Case& c : cases) {
        XmModule m = TickModule();
        Put(m, 0, 0, Cell(C4, 1, 0, 14, c.parameter));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        for (int i = 0; i < 5; ++i) {
            h.Tick();
            EXPECT_EQ((h.ChannelAt(0).flags & NoteStart) != 0, c.starts[i]) << std::hex << int(c.parameter) << " tick " << i + 1;
            EXPECT_EQ(h.ChannelAt(0).volume, c.volumes[i]) << std::hex << int(c.parameter) << " tick " << i + 1;
        }
    }
}

TEST(TickEffects, NoteDelayStartsTheNoteOnItsTickOnly) {
    XmModule m = TickModule();
    // A volume envelope requests a volume change on every tick.
    m.instruments[0].volumeEnvelope.points = {{0, 64}, {100, 64}};
    m.instruments[0].volumeEnvelope.type = EnvelopeOn;
    Put(m, 0, 0, Cell(C4, 1, 0x20));
    Put(m, 1, 0, Cell(C4 + 12, 1, 0x40, 14, 0xD3));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // Seven ticks reach row 1's row tick. Period 4608 and volume 16 are still row 0's, since the
    // delayed note has not started.
    h.RunTicks(7);
    Channel& ch = h.ChannelAt(0);
    ASSERT_EQ(h.song->row, 1);
    EXPECT_EQ(ch.period, 4608);
    EXPECT_EQ(ch.volume, 16);
    for (int tick = 1; tick <= 2; ++tick) {
        const std::int32_t envelopeTick = ch.volumeEnvelopeTick;
        h.Tick();
        // The envelope advances, but no volume request appears until the note starts.
        EXPECT_EQ(ch.flags, PitchChanged) << "only the auto-vibrato's request, tick " << tick;
        EXPECT_EQ(ch.volumeEnvelopeTick, envelopeTick + 1) << "the envelope itself goes on";
        EXPECT_EQ(ch.period, 4608);
        EXPECT_EQ(ch.volume, 16);
        EXPECT_EQ(ch.voice, &voiceTable[0]);
    }
    // Tick 3 starts the note with all four requests. The period is 12 × 64 lower, the volume comes
    // from column 0x40, the envelope restarts and the channel moves to its twin, voice 32, at
    // position 0.
    h.Tick();
    EXPECT_EQ(ch.flags & (NoteStart | PitchChanged | VolumeChanged | PanningChanged),
              NoteStart | PitchChanged | VolumeChanged | PanningChanged);
    EXPECT_EQ(ch.period, 4608 - 12 * 64);
    EXPECT_EQ(ch.volume, 48);
    EXPECT_EQ(ch.volumeEnvelopeTick, 0);
    EXPECT_EQ(ch.voice, &voiceTable[32]);
    EXPECT_EQ(h.VoiceOf(0).positionInt, 0);
    h.Tick();
    // Tick 4 is back to the pitch request alone.
    EXPECT_EQ(ch.flags, PitchChanged);
}

TEST(TickEffects, GlobalVolumeSlideSetsNoVolumeRequest) {
    XmModule m = TickModule(2);
    Put(m, 0, 0, Cell(C4, 1, 0, 17, 0x0F));
    Put(m, 0, 1, Cell(C4, 1));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    // Both voices start at 127 after the row tick.
    ASSERT_EQ(h.VoiceOf(0).volume, 127);
    // Global volume falls by 15 per tick: 49, 34, 19, 4, then 0. The voices keep 127 because no
    // volume request is set.
    const std::int32_t expected[] = {49, 34, 19, 4, 0};
    for (std::int32_t volume : expected) {
        h.Tick();
        EXPECT_EQ(h.song->globalVolume, volume);
        EXPECT_EQ(h.VoiceOf(0).volume, 127);
        EXPECT_EQ(h.VoiceOf(1).volume, 127);
    }
    h.Tick();
    // Only at the next row tick do both voices take on the zero global volume.
    EXPECT_EQ(h.VoiceOf(0).volume, 0);
    EXPECT_EQ(h.VoiceOf(1).volume, 0);
}

TEST(TickEffects, EachChannelHoldingAGlobalSlideSlidesOnce) {
    XmModule m = TickModule(3);
    Put(m, 0, 0, Cell(0, 0, 0, 16, 0x20));
    Put(m, 0, 1, Cell(0, 0, 0, 17, 0x30));
    Put(m, 0, 2, Cell(0, 0, 0, 17, 0x00));  // the song's single memory
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    // Channel 0 sets 32 on the row tick. On each later tick channel 1 slides up 3 and channel 2
    // repeats the same remembered 3, so the volume gains 6 per tick: 38 up to 62.
    const std::int32_t expected[] = {38, 44, 50, 56, 62};
    for (std::int32_t volume : expected) {
        h.Tick();
        EXPECT_EQ(h.song->globalVolume, volume);
    }
    h.Tick();
    EXPECT_EQ(h.song->globalVolume, 62) << "the next row holds no slide";
}

}  // namespace

// Row processing through the public path: small modules from the XM writer,
// played tick by tick, with the channel, voice and song state checked after
// the row tick.
#include <gtest/gtest.h>

#include <vector>

#include "module/song.h"
#include "player/channel.h"
#include "player/rows.h"
#include "support/sequencer_harness.h"
#include "support/xm_writer.h"

namespace {

// Cells store notes counted from 1, so the channel reports this note as 48, as the first test's
// note check expects.
constexpr std::uint8_t C4 = 49;  // note 48 counted from 0: linear period 4608
// This sits one above 96, which the out-of-range test calls the top of the sample map. The key-off
// test writes it in a cell's note field.
constexpr std::uint8_t KeyOffInFile = 97;

// Linear period of a 0-based note: 7680, less 64 per semitone, less half the finetune (integer
// division). Note 52 gives 7680 - 3328 = 4352. Note 48 with finetune 15 gives 4608 - 7 = 4601.
std::int32_t Linear(std::int32_t realNote, std::int32_t finetune = 0) { return 7680 - 64 * realNote - finetune / 2; }

// 1024 frames with a forward loop over frames 256..767: offsets up to 0x2FF
// fit, 0x300 lies at the loop end.
XmSample LoopedSample(std::uint8_t volume = 64, std::uint8_t panning = 128) {
    XmSample s = RampSample(1024);
    s.loopStart = 256;
    s.loopLength = 512;
    // Volume and panning are what a note start copies into the channel. The column test builds its
    // instrument with 40 and 2 and expects those values wherever no column or effect changes them.
    s.volume = volume;
    s.panning = panning;
    return s;
}

// Instruments get empty names so that no letter of the text ever selects
// them.
XmInstrument PlainInstrument(std::uint8_t volume = 64, std::uint8_t panning = 128) {
    return OneSampleInstrument(LoopedSample(volume, panning), "");
}

// One row per tick unless a test asks for more.
XmModule RowModule(std::int32_t channels, std::int32_t speed = 1, std::int32_t rows = 16) {
    // Speed 1 makes every tick a row tick, so one Tick() plays exactly one row. Tests that need
    // ticks between rows pass a higher speed.
    XmModule m;
    m.channels = channels;
    m.speed = speed;
    m.patterns = {XmPattern{}};
    m.patterns[0].rows = rows;
    // The single instrument is number 1 in cells. The channel holds it counted from 0, which is
    // why tests expect instrument 0 after writing 1.
    m.instruments = {PlainInstrument()};
    return m;
}

void Put(XmModule& m, std::int32_t row, std::int32_t channel, PatternCell cell, std::size_t pattern = 0) {
    SetCell(m.patterns[pattern], m.channels, row, channel, cell);
}

TEST(ProcessRow, ToneportamentoNoteSetsOnlyTheTargetAndKeepsTheVoiceRunning) {
    XmModule m = RowModule(1);
    // Row 0 starts note 48 with volume column 0x30, which the first assertions read as volume 32.
    // Rows 1 and 2 then carry effect 3 with a note, first with speed 0x10 and then with 0x00.
    Put(m, 0, 0, Cell(C4, 1, 0x30));
    Put(m, 1, 0, Cell(C4 + 4, 1, 0, 3, 0x10));
    Put(m, 2, 0, Cell(C4 + 7, 0, 0, 3, 0x00));  // a parameter of 0 still takes the target
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    // ch is a reference, so each later check reads the channel as the latest tick left it.
    const Channel& ch = h.ChannelAt(0);
    ASSERT_EQ(ch.volume, 32);
    // A note start on a silent channel keeps channel 0 on voiceTable[0]. The sample-offset test
    // shows a later note start moving it to voiceTable[32].
    ASSERT_EQ(ch.voice, &voiceTable[0]);
    const Sample* started = ch.voice->sample;
    ASSERT_NE(started, nullptr);

    // Row 1: only the two targets take note 52 (4352). Note, period and the NoteStart flag stay as
    // row 0 left them, while the instrument number still resets the volume from 32 to the sample's
    // 64.
    h.Tick();
    EXPECT_EQ(ch.note, 48);
    EXPECT_EQ(ch.instrument, 0);
    EXPECT_EQ(ch.period, Linear(48));
    EXPECT_EQ(ch.targetPeriod, Linear(52));
    EXPECT_EQ(ch.portaTarget, Linear(52));
    EXPECT_EQ(ch.portaSpeed, 0x10);
    EXPECT_EQ(ch.flags & NoteStart, 0);
    EXPECT_EQ(ch.voice, &voiceTable[0]) << "a note start on a sounding voice would move it to its twin";
    EXPECT_EQ(ch.voice->sample, started);
    EXPECT_EQ(ch.volume, 64) << "the instrument number still resets the channel";

    // Row 2: the zero parameter keeps speed 0x10 from memory but the target moves to note 55. With
    // speed 1 no tick falls between rows, and the period is still that of note 48.
    h.Tick();
    EXPECT_EQ(ch.portaTarget, Linear(55));
    EXPECT_EQ(ch.portaSpeed, 0x10);
    EXPECT_EQ(ch.flags & NoteStart, 0);
    EXPECT_EQ(ch.period, Linear(48));
    EXPECT_EQ(ch.voice, &voiceTable[0]);
}

TEST(ProcessRow, LowInstrumentNumbersAreTakenOnlyBySilentChannels) {
    XmModule m = RowModule(2);
    m.instruments.clear();
    // Instrument k of the file has a sample of volume k.
    for (int k = 1; k <= 30; ++k) m.instruments.push_back(PlainInstrument(static_cast<std::uint8_t>(k)));
    // Channel 0 sounds from row 0. Channel 1 gets only instrument numbers and never a note, so it
    // stays silent.
    Put(m, 0, 0, Cell(C4, 1, 0x30));
    Put(m, 1, 0, Cell(0, 10));
    Put(m, 1, 1, Cell(0, 10));
    // Instrument 30 on the still-sounding channel 0 is taken, unlike 10 on the row before. The
    // test name puts the difference in the size of the number.
    Put(m, 2, 0, Cell(0, 30));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    ASSERT_EQ(h.ChannelAt(0).volume, 32);
    h.Tick();
    // Sounding: the number is not taken, but the reset runs with the sample
    // of the instrument the channel already has.
    EXPECT_EQ(h.ChannelAt(0).instrument, 0);
    EXPECT_EQ(h.ChannelAt(0).volume, 1);
    // Silent: taken.
    EXPECT_EQ(h.ChannelAt(1).instrument, 9);
    EXPECT_EQ(h.ChannelAt(1).volume, 10);
    h.Tick();
    EXPECT_EQ(h.ChannelAt(0).instrument, 29);
    EXPECT_EQ(h.ChannelAt(0).volume, 30);
}

TEST(ProcessRow, KeyOffReleasesWithoutNewPitchOrRestart) {
    for (const bool withEnvelope : {false, true}) {
        XmModule m = RowModule(1);
        m.instruments[0].fadeout = 0x80;  // 256 per tick once released
        if (withEnvelope) {
            // A flat envelope at 48 lets the release check tell an active envelope (value 48) from
            // none (value 0).
            m.instruments[0].volumeEnvelope.points = {{0, 48}, {100, 48}};
            m.instruments[0].volumeEnvelope.type = EnvelopeOn;
        }
        Put(m, 0, 0, Cell(C4, 1));
        Put(m, 1, 0, Cell(KeyOffInFile));
        Put(m, 2, 0, Cell(0, 0, 0, 20, 0));  // Kxx releases as well
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        const Channel& ch = h.ChannelAt(0);
        // The period of row 0's note is kept so the key-off row can be shown to change no pitch.
        const std::int32_t period = ch.period;
        h.Tick();
        EXPECT_EQ(ch.keyOff, 1);
        EXPECT_EQ(ch.period, period);
        EXPECT_EQ(ch.flags & NoteStart, 0);
        EXPECT_EQ(ch.voice, &voiceTable[0]);
        EXPECT_EQ(ch.fadeout, 65536 - 256) << "the fade-out starts on the key-off row tick";
        EXPECT_EQ(ch.volumeEnvelopeValue, withEnvelope ? 48 : 0);
        // Row 2's K00 keeps the fade going, another 256 down to 65536 - 512.
        h.Tick();
        EXPECT_EQ(ch.fadeout, 65536 - 512);
    }
}

struct PositionCase {
    const char* name;
    PatternCell channel0;
    PatternCell channel1;
    std::int32_t order;  // where the next row tick lands
    std::int32_t row;
};

TEST(ProcessRow, JumpsBreaksAndLoopsChooseTheNextPosition) {
    // The D parameter reads as two decimal digits, high nibble times ten plus low nibble. 0x1A is
    // 10 + 10 = 20, and 0x64 is 60 + 4 = 64, past row 63, so it goes to row 0. B05 with three
    // orders goes to order 0, not to restartPosition 1. E62 with no E60 before it returns to row 0
    // of the same order.
    const PositionCase cases[] = {
        {"D1A breaks to row 20", Cell(0, 0, 0, 13, 0x1A), Cell(0), 1, 20},
        {"D64 is past 63: row 0", Cell(0, 0, 0, 13, 0x64), Cell(0), 1, 0},
        {"B02", Cell(0, 0, 0, 11, 0x02), Cell(0), 2, 0},
        {"B past the song length", Cell(0, 0, 0, 11, 0x05), Cell(0), 0, 0},
        {"B then D: D's row in B's order", Cell(0, 0, 0, 11, 0x02), Cell(0, 0, 0, 13, 0x05), 2, 5},
        {"D then B: B wins", Cell(0, 0, 0, 13, 0x05), Cell(0, 0, 0, 11, 0x02), 2, 0},
        {"two D: the higher channel", Cell(0, 0, 0, 13, 0x05), Cell(0, 0, 0, 13, 0x07), 1, 7},
        {"two B: the higher channel", Cell(0, 0, 0, 11, 0x01), Cell(0, 0, 0, 11, 0x02), 2, 0},
        {"loop alone stays in the order", Cell(0, 0, 0, 14, 0x62), Cell(0), 0, 0},
        {"D then loop: D's order, loop row", Cell(0, 0, 0, 13, 0x05), Cell(0, 0, 0, 14, 0x62), 1, 0},
        {"loop then D: D overrides", Cell(0, 0, 0, 14, 0x62), Cell(0, 0, 0, 13, 0x05), 1, 5},
    };
    // Each case builds three 32-row patterns in orders 0, 1, 2 and puts its two cells on row 3 of
    // pattern 0. Cell order within the row is therefore channel order.
    for (const PositionCase& c : cases) {
        XmModule m = RowModule(2, 1, 32);
        m.patterns = {XmPattern{}, XmPattern{}, XmPattern{}};
        for (XmPattern& p : m.patterns) p.rows = 32;
        m.orders = {0, 1, 2};
        m.restartPosition = 1;
        Put(m, 3, 0, c.channel0);
        Put(m, 3, 1, c.channel1);
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded()) << c.name;
        // Four ticks at speed 1 play rows 0 to 3; the fifth lands wherever row 3's effects sent
        // play.
        h.RunTicks(4);
        ASSERT_EQ(h.song->row, 3) << c.name;
        h.Tick();
        EXPECT_EQ(h.song->orderIndex, c.order) << c.name;
        EXPECT_EQ(h.song->row, c.row) << c.name;
    }
}

TEST(ProcessRow, BreakInTheLastOrderGoesToTheFirstWhateverTheRestart) {
    for (const bool withBreak : {false, true}) {
        XmModule m = RowModule(1, 1, 2);
        m.patterns = {XmPattern{}, XmPattern{}};
        m.patterns[0].rows = 2;
        m.patterns[1].rows = 2;
        // Orders 0, 0, 1 with restart 1 place the break on row 0 of pattern 1, which only the last
        // order plays.
        m.orders = {0, 0, 1};
        m.restartPosition = 1;
        if (withBreak) Put(m, 0, 0, Cell(0, 0, 0, 13, 0x01), 1);
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        // RunToRow stops on order 2, row 0. Without the break, row 1 and then the song end lead to
        // order 1 (the restart), row 0. With D01, the next row tick goes to row 1 of order 0,
        // ignoring the restart.
        ASSERT_TRUE(h.RunToRow(2, 0, 10));
        if (!withBreak) h.Tick();
        h.Tick();
        EXPECT_EQ(h.song->orderIndex, withBreak ? 0 : 1);
        EXPECT_EQ(h.song->row, withBreak ? 1 : 0);
    }
}

TEST(ProcessRow, PatternLoopPlaysTheSectionOnceMoreForEachCount) {
    XmModule m = RowModule(1, 1, 6);
    // E60 on row 1 marks the loop start, and E62 on row 3 sends play back to row 1 twice. Rows 1
    // to 3 therefore sound three times before row 4.
    Put(m, 1, 0, Cell(0, 0, 0, 14, 0x60));
    Put(m, 3, 0, Cell(0, 0, 0, 14, 0x62));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // There is one entry per tick at speed 1. After row 5 the single-order song wraps to row 0.
    const std::int32_t rows[] = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 0};
    for (std::int32_t row : rows) {
        h.Tick();
        EXPECT_EQ(h.song->row, row) << "tick " << h.ticksRun;
    }
}

struct ColumnCase {
    std::uint8_t volumeColumn;
    std::uint8_t effect;
    std::uint8_t parameter;
    std::int32_t volume;
    std::int32_t panning;
};

// Sample volume 40, panning 2.
TEST(ProcessRow, VolumeColumnAndVolumeEffectsOnTheRowTick) {
    // Worked values from a start of volume 40, panning 2. Column 0x10 to 0x50 sets volume minus
    // 0x10 (0x3A gives 42), and the other values tried outside that range leave the volume at 40.
    // 0x6y and 0x8y lower the volume by y; 0x7y and 0x9y raise it by y. 0xCy sets panning to y ×
    // 16 (0xF gives 240); 0xDy and 0xEy move panning down and up by y. Effect 14 with 0x8y sets
    // panning to y × 16, and 0xAy or 0xBy raise or lower the volume by y.
    const ColumnCase cases[] = {
        {0x00, 12, 0x50, 80, 2},   // Cxx has no limit
        {0x50, 0, 0, 64, 2},       {0x51, 0, 0, 40, 2}, {0x5F, 0, 0, 40, 2}, {0x0F, 0, 0, 40, 2},
        {0x10, 0, 0, 0, 2},        {0x3A, 0, 0, 42, 2},
        {0x65, 0, 0, 35, 2},       {0x85, 0, 0, 35, 2},  // slides and fine slides act alike on the row tick
        {0x75, 0, 0, 45, 2},       {0x95, 0, 0, 45, 2},  {0x9F, 0, 0, 55, 2},
        {0xC0, 0, 0, 40, 0},       {0xCF, 0, 0, 40, 240},
        {0xD5, 0, 0, 40, -3},      // no lower limit here; the voice update clamps
        {0xE5, 0, 0, 40, 7},
        {0x00, 8, 0x80, 40, 0x80}, {0x00, 14, 0x83, 40, 48},
        {0x00, 14, 0xA5, 45, 2},   {0x00, 14, 0xB5, 35, 2},
        {0x00, 12, 0x20, 32, 2},   {0x20, 12, 0x30, 48, 2},  // the effect comes after the column
    };
    // Each case starts note 48 with its column and effect on row 0 and reads the channel after
    // that single row tick.
    for (const ColumnCase& c : cases) {
        XmModule m = RowModule(1);
        m.instruments = {PlainInstrument(40, 2)};
        Put(m, 0, 0, Cell(C4, 1, c.volumeColumn, c.effect, c.parameter));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        EXPECT_EQ(h.ChannelAt(0).volume, c.volume) << std::hex << int(c.volumeColumn) << " " << int(c.effect);
        EXPECT_EQ(h.ChannelAt(0).panning, c.panning) << std::hex << int(c.volumeColumn) << " " << int(c.effect);
    }
}

TEST(ProcessRow, FineSlidesReuseTheirMemoryOnAZeroParameter) {
    struct Case {
        std::uint8_t effect, first, second;
        std::int32_t periodDrop;  // per row, for both rows
    } cases[] = {
        {14, 0x12, 0x10, 8},   // E1y: 4 units per step
        {14, 0x22, 0x20, -8},
        {33, 0x13, 0x10, 3},   // X1y: 1 unit per step
        {33, 0x23, 0x20, -3},
    };
    // Row 1 sets the slide with a nonzero step, and row 2 repeats the effect with step 0. Equal
    // drops on both rows show the second step came from memory. A positive drop lowers the period
    // from 4608.
    for (const Case& c : cases) {
        XmModule m = RowModule(1);
        Put(m, 0, 0, Cell(C4, 1));
        Put(m, 1, 0, Cell(0, 0, 0, c.effect, c.first));
        Put(m, 2, 0, Cell(0, 0, 0, c.effect, c.second));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.RunTicks(2);
        EXPECT_EQ(h.ChannelAt(0).period, 4608 - c.periodDrop) << std::hex << int(c.first);
        h.Tick();
        EXPECT_EQ(h.ChannelAt(0).period, 4608 - 2 * c.periodDrop) << std::hex << int(c.first);
    }
}

TEST(ProcessRow, SpeedTempoAndGlobalVolume) {
    struct Case {
        std::uint8_t effect, parameter;
        std::int32_t speed, bpm, samplesPerTick, globalVolume;
    } cases[] = {
        {15, 0x1F, 31, 125, 882, 64}, {15, 0x20, 1, 32, 3445, 64}, {15, 0xFF, 1, 255, 432, 64},
        {16, 0x41, 1, 125, 882, 64},  {16, 0x20, 1, 125, 882, 32}, {16, 0x00, 1, 125, 882, 0},
    };
    // Effect 15 below 0x20 sets speed (0x1F gives 31); from 0x20 up it sets bpm. samplesPerTick
    // equals 110250 / bpm rounded down: 882 at 125, 3445 at 32 and 432 at 255. Effect 16 sets
    // global volume, with 0x41 held at 64.
    for (const auto& c : cases) {
        XmModule m = RowModule(1);
        Put(m, 0, 0, Cell(0, 0, 0, c.effect, c.parameter));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        EXPECT_EQ(h.song->speed, c.speed) << std::hex << int(c.parameter);
        EXPECT_EQ(h.song->bpm, c.bpm);
        EXPECT_EQ(h.song->samplesPerTick, c.samplesPerTick);
        EXPECT_EQ(h.song->globalVolume, c.globalVolume);
    }
}

TEST(ProcessRow, PatternDelayCountsTheSpeedInForceAtItsChannel) {
    struct Case {
        PatternCell channel0, channel1;
        std::int32_t delay;
    } cases[] = {
        {Cell(0, 0, 0, 15, 0x03), Cell(0, 0, 0, 14, 0xE2), 6},
        {Cell(0, 0, 0, 14, 0xE2), Cell(0, 0, 0, 15, 0x03), 12},
    };
    // At speed 6, EE2 counts two rows at the speed in force when its channel is processed. After
    // F03 on channel 0 that is 2 × 3 = 6; before it, 2 × 6 = 12.
    for (const Case& c : cases) {
        XmModule m = RowModule(2, 6);
        Put(m, 0, 0, c.channel0);
        Put(m, 0, 1, c.channel1);
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        EXPECT_EQ(h.song->patternDelayTicks, c.delay);
    }
}

// A new global volume reaches the channels from the one holding G upward on
// the same row tick; the lower ones take it at their next volume request.
TEST(ProcessRow, GlobalVolumeReachesHigherChannelsFirst) {
    // At speed 2, ticks 1 and 2 play row 0, and tick 3 is row 1's row tick with G20 on channel 3.
    // Tick 4 is row 1's second tick, and tick 5 is the row tick of the empty row 2.
    XmModule m = RowModule(5, 2);
    for (int c = 0; c < 5; ++c) Put(m, 0, c, Cell(C4, 1));
    Put(m, 1, 3, Cell(0, 0, 0, 16, 0x20));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.RunTicks(2);
    // All five voices stand at 127 with full channel and global volume, and global volume 0x20
    // brings them to 63.
    for (int c = 0; c < 5; ++c) ASSERT_EQ(h.VoiceOf(c).volume, 127) << c;
    h.Tick();
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.VoiceOf(c).volume, c < 3 ? 127 : 63) << c;
    h.Tick();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(h.VoiceOf(c).volume, 127) << c;
    h.Tick();
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.VoiceOf(c).volume, 63) << c;
}

TEST(ProcessRow, SampleOffsetInsideTheLoopStartsThereAndBeyondItRewinds) {
    XmModule m = RowModule(1);
    Put(m, 0, 0, Cell(C4, 1, 0, 9, 0x02));  // 512: inside
    Put(m, 1, 0, Cell(C4, 1, 0, 9, 0x03));  // 768: at the loop end
    Put(m, 2, 0, Cell(0, 0, 0, 9, 0x00));   // the memory, on a row without a note
    Put(m, 3, 0, Cell(0, 0, 0, 9, 0x01));   // inside, without a note: kept for the next start
    Put(m, 4, 0, Cell(C4, 1));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    // Offset 512 lies inside the 1024 frames, so the note starts there on the silent voice, which
    // stays voiceTable[0].
    EXPECT_EQ(h.VoiceOf(0).positionInt, 512);
    EXPECT_EQ(h.ChannelAt(0).voice, &voiceTable[0]);
    // Moving the position by hand to 700 makes the next row's rewind to 0 visible.
    h.VoiceOf(0).positionInt = 700;
    h.Tick();
    EXPECT_EQ(h.ChannelAt(0).voice, &voiceTable[0]) << "the note must not start";
    EXPECT_EQ(h.VoiceOf(0).positionInt, 0);
    // At the loop end the row sets RewindVoice without NoteStart, so the position goes back to 0
    // on the same voice.
    EXPECT_EQ(h.ChannelAt(0).flags & (NoteStart | RewindVoice), RewindVoice);
    h.VoiceOf(0).positionInt = 300;
    // Row 2's zero parameter applies the remembered 0x03 and rewinds again.
    h.Tick();
    EXPECT_EQ(h.VoiceOf(0).positionInt, 0);
    h.VoiceOf(0).positionInt = 300;
    // Row 3's 0x01 is 256, inside the sample. Without a note it leaves the position at 300 and
    // only stores 256 in startOffset.
    h.Tick();
    EXPECT_EQ(h.VoiceOf(0).positionInt, 300);
    EXPECT_EQ(h.VoiceOf(0).startOffset, 256);
    // Row 4's note start on a sounding voice moves the channel to voiceTable[32] and begins at the
    // stored 256.
    h.Tick();
    EXPECT_EQ(h.ChannelAt(0).voice, &voiceTable[32]);
    EXPECT_EQ(h.VoiceOf(0).positionInt, 256);
}

TEST(ProcessRow, EnvelopePositionMovesAnActiveVolumeEnvelopeOnly) {
    // Points (0, 64), (10, 32), (20, 0): both segments fall by 209715 per
    // tick in 16.16.
    struct Case {
        bool envelopeOn;
        std::uint8_t position;
        std::int32_t point, tick, fixed, value;
        std::uint8_t done;
    } cases[] = {
        {true, 5, 1, 5, 64 * 65536 - 5 * 209715, 48, 0},
        {true, 10, 1, 10, 64 * 65536 - 10 * 209715, 32, 0},  // on a point: still its segment
        {true, 15, 2, 15, 32 * 65536 - 5 * 209715, 16, 0},
        // Past the last point the walk also passes the unused point after it
        // (x 0); the envelope ends with the last point's value.
        {true, 30, 3, -1, -1, 0, 1},
        {false, 5, 1, 1, -1, 64, 0},  // off: the state stays as the test left it
    };
    // Each case plays note 48 on row 0 and effect 21 with the position on row 1. The slope 209715
    // is 32 × 65536 / 10 rounded down. At position 15, fixed is 2097152 - 1048575 = 1048577, so
    // the value is 16.
    for (const Case& c : cases) {
        XmModule m = RowModule(1);
        m.instruments[0].volumeEnvelope.points = {{0, 64}, {10, 32}, {20, 0}};
        m.instruments[0].volumeEnvelope.type = c.envelopeOn ? EnvelopeOn : 0;
        Put(m, 0, 0, Cell(C4, 1));
        Put(m, 1, 0, Cell(0, 0, 0, 21, c.position));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.Tick();
        Channel& ch = h.ChannelAt(0);
        if (!c.envelopeOn) {
            // A state an L would overwrite.
            ch.volumeEnvelopePoint = 1;
            ch.volumeEnvelopeTick = 1;
        }
        // Kept so the off case can show that the L row leaves the fixed value alone.
        const std::int32_t fixedBefore = ch.volumeEnvelopeFixed;
        h.Tick();
        EXPECT_EQ(ch.volumeEnvelopePoint, c.point) << int(c.position);
        EXPECT_EQ(ch.volumeEnvelopeValue, c.value) << int(c.position);
        EXPECT_EQ(ch.volumeEnvelopeDone, c.done) << int(c.position);
        // A value of -1 in tick or fixed marks a field that the case does not check.
        if (c.tick >= 0) {
            EXPECT_EQ(ch.volumeEnvelopeTick, c.tick) << int(c.position);
        }
        if (c.fixed >= 0) {
            EXPECT_EQ(ch.volumeEnvelopeFixed, c.fixed) << int(c.position);
            EXPECT_EQ(ch.volumeEnvelopeSlope, -209715) << int(c.position);
        } else if (!c.envelopeOn) {
            EXPECT_EQ(ch.volumeEnvelopeFixed, fixedBefore);
        }
    }
}

TEST(ProcessRow, OutOfRangeInstrumentsAndNotesSelectTheEmptySample) {
    XmModule m = RowModule(2);
    Put(m, 0, 0, Cell(C4, 5));  // only one instrument: nothing to play
    Put(m, 1, 0, Cell(C4 + 2));
    Put(m, 2, 0, Cell(C4 + 4));
    Put(m, 0, 1, Cell(96, 1));  // the top of the sample map
    Put(m, 1, 1, Cell(98, 1));
    Put(m, 2, 1, Cell(200, 1));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    // The real sample is read from the loaded song so that channel 1's first note can be compared
    // against it.
    const Sample* real = h.song->instruments[0].samples[0];
    h.Tick();
    EXPECT_EQ(h.ChannelAt(0).instrument, 4);
    EXPECT_EQ(h.VoiceOf(0).sample, &emptySample);
    EXPECT_EQ(h.VoiceOf(1).sample, real);
    // Rows 1 and 2 give channel 0 notes without an instrument, so it keeps the empty sample of the
    // missing instrument. Channel 1's notes 98 and 200 lie above 96 and select the empty sample,
    // yet still start a note.
    for (int row = 1; row < 3; ++row) {
        h.Tick();
        EXPECT_EQ(h.VoiceOf(0).sample, &emptySample) << row;
        EXPECT_EQ(h.VoiceOf(1).sample, &emptySample) << row;
        EXPECT_EQ(h.ChannelAt(1).flags & NoteStart, NoteStart) << row;
    }
}

TEST(ProcessRow, SetFinetuneChangesTheSharedSampleFromTheNextNote) {
    XmModule m = RowModule(2);
    // E5F on row 0 writes finetune 15 into the sample both channels share. The note on the same
    // row keeps 4608, while channel 1's note on row 1 gets Linear(48, 15) = 4608 - 7 = 4601.
    Put(m, 0, 0, Cell(C4, 1, 0, 14, 0x5F));
    Put(m, 1, 1, Cell(C4, 1));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.Tick();
    EXPECT_EQ(h.ChannelAt(0).period, Linear(48)) << "the row's own note keeps the old finetune";
    EXPECT_EQ(h.song->instruments[0].samples[0]->finetune, 15);
    h.Tick();
    EXPECT_EQ(h.ChannelAt(1).period, Linear(48, 15));
}

TEST(ProcessRow, TremoloOffsetStaysInTheVolumeWhenTheTremoloEnds) {
    for (const bool tremoloGoesOn : {false, true}) {
        XmModule m = RowModule(1, 3);
        // Row 0 starts note 48 at volume 32 with tremolo 0x4F. Three ticks at speed 3 play row 0
        // and leave a positive volumeDelta.
        Put(m, 0, 0, Cell(C4, 1, 0x30, 7, 0x4F));
        Put(m, 1, 0, Cell(0, 0, 0, tremoloGoesOn ? 7 : 0, 0));
        SequencerHarness h(m);
        ASSERT_TRUE(h.Loaded());
        h.RunTicks(3);
        const std::int32_t delta = h.ChannelAt(0).volumeDelta;
        ASSERT_GT(delta, 0);
        h.Tick();
        // Without a tremolo on row 1 the delta is added into the volume; with tremolo 7 00 the
        // volume stays 32. Both clear the delta.
        EXPECT_EQ(h.ChannelAt(0).volume, tremoloGoesOn ? 32 : 32 + delta);
        EXPECT_EQ(h.ChannelAt(0).volumeDelta, 0);
    }
}

TEST(ProcessRow, NoteDelayKeepsTheChannelAsItWasBeforeTheRow) {
    XmModule m = RowModule(1, 6);
    Put(m, 0, 0, Cell(C4, 1, 0x20));
    Put(m, 1, 0, Cell(C4 + 12, 1, 0x40, 14, 0xD3));
    SequencerHarness h(m);
    ASSERT_TRUE(h.Loaded());
    h.RunTicks(6);
    // Row 1 carries note 60, volume column 0x40 and ED3. On its row tick only the target period
    // takes the new note. Period, volume (16 from column 0x20), panning and voice stay as row 0
    // left them.
    h.Tick();
    const Channel& ch = h.ChannelAt(0);
    EXPECT_EQ(ch.period, Linear(48));
    EXPECT_EQ(ch.volume, 16);
    EXPECT_EQ(ch.panning, 128);
    EXPECT_EQ(ch.targetPeriod, Linear(60));
    EXPECT_EQ(ch.flags & (NoteStart | VolumeChanged | PanningChanged), 0);
    EXPECT_EQ(ch.voice, &voiceTable[0]);
}

}  // namespace

/*
 * Tests the letter track, which turns a prepared text into phoneme switches. PrepareLetterText
 * filters and stores the text. LetterIndex maps the position the block table reports, plus the
 * song's tick and speed, to a letter index. LetterTrackTick moves each sounding melody or phoneme
 * channel to the phoneme whose name holds the current letter. The fixture builds a 25-instrument
 * song by hand, points the global ring's block table at a local vector and resets the global voice
 * and channel tables, so tests set positions through ReportPosition. TearDown restores the saved
 * table and clears the text, because both are shared between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/periods.h"
#include "support/sequencer_harness.h"
#include "support/xm_writer.h"

namespace {

// The span borrows the string's bytes and is valid only while that string lives.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The phoneme names as the shipped song has them, then the melody and a bass.
const char* const PhonemeNames[23] = {"a", "b", "d", "e",  "f", "g", "h", "ij", "kcqx", "l",       "m",       "n",
                                      "ow", "p", "r", "s", "t", "u", "vz", "y",  "\xE6" "1", "\xF8" "2", "\xE5" "3"};
// These are indices into the instrument array: the 23 phonemes occupy 0 to 22, then come the
// melody and the bass.
constexpr int Melody = 23;
constexpr int Bass = 24;
constexpr int Channels = 4;

// A song built by hand: 25 instruments with one sample each, position
// queries answering from a local block table.
class LetterTrack : public ::testing::Test {
protected:
    // There is one sample per instrument, indexed alike, and these vectors own every record the
    // song points at.
    std::vector<Sample> samples = std::vector<Sample>(25);
    std::vector<Instrument> instruments = std::vector<Instrument>(25);
    std::vector<Pattern> patterns = std::vector<Pattern>(3);
    std::vector<BlockInfo> blocks;
    Song song{};
    // Holds the table the ring had before SetUp, so that TearDown can put it back.
    BlockInfo* savedBlockInfo = nullptr;

    void SetUp() override {
        for (int i = 0; i < 25; ++i) {
            Sample& s = samples[i];
            s.length = 100;
            s.loopStart = 10;
            s.loopLength = 90;
            // Relative notes cycle through -2 to 2 and finetunes through -30 to 29. Sample 3, for
            // example, gets 3 % 5 - 2 = 1 and 39 % 60 - 30 = 9.
            s.relativeNote = static_cast<std::int8_t>(i % 5 - 2);
            s.finetune = static_cast<std::int8_t>((i * 13) % 60 - 30);
            Instrument& inst = instruments[i];
            const std::string name = i < 23 ? PhonemeNames[i] : (i == Melody ? "melodi" : "bass");
            for (std::size_t k = 0; k < name.size(); ++k) inst.name[k] = static_cast<std::uint8_t>(name[k]);
            // Every slot but the first points at the shared empty sample.
            for (Sample*& slot : inst.samples) slot = &emptySample;
            inst.samples[0] = &s;
        }
        for (Pattern& p : patterns) p.rowCount = 64;
        song.patterns = patterns.data();
        song.patternCount = 3;
        song.instruments = instruments.data();
        song.instrumentCount = 25;
        song.channelCount = Channels;
        song.songLength = 4;
        song.flags = SongLinearTable;
        song.speed = 6;

        DeriveOutputSettings();
        // The block table gets as many entries as the derived settings name. Play block 0 is the
        // one the position queries read, and ReportPosition writes it.
        blocks.assign(outputSettings.blockCount, BlockInfo{});
        savedBlockInfo = ring.blockInfo;
        ring.blockInfo = blocks.data();
        SetPlayBlockIndex(0);

        // Channel j drives voice j at the same index unless a test moves it.
        for (int slot = 0; slot < VoiceSlots; ++slot) {
            voiceTable[slot] = Voice{};
            voiceTable[slot].index = slot;
        }
        for (int j = 0; j < ChannelSlots; ++j) {
            channelTable[j] = Channel{};
            channelTable[j].voice = &voiceTable[j];
        }
    }

    void TearDown() override {
        ring.blockInfo = savedBlockInfo;
        SetPlayBlockIndex(0);
        PrepareLetterText({});
    }

    void ReportPosition(std::uint8_t order, std::uint8_t row) {
        blocks[0].order = order;
        blocks[0].row = row;
    }

    // A channel sounding `instrument` at `note`, its voice mid-sample.
    Channel& Sound(int j, std::uint8_t instrument, std::uint8_t note = 48) {
        Channel& ch = channelTable[j];
        ch.instrument = instrument;
        ch.note = note;
        ch.realNote = note;
        // Period 1234 and the voice's mid-sample, backward state act as sentinels: a switch shows
        // as their reset, and an untouched channel keeps them.
        ch.period = ch.targetPeriod = ch.portaTarget = 1234;
        ch.flags = PitchChanged | VolumeChanged;
        Voice& v = *ch.voice;
        // Instrument numbers past the 25 built fall back to the bass sample, so the voice always
        // has one.
        v.sample = &samples[instrument < 25 ? instrument : 24];
        v.positionInt = 57;
        v.positionFrac = 99;
        v.direction = DirectionBackward;
        v.startOffset = 12;
        v.stepInt = 1;
        v.stepFrac = 4321;
        v.volume = 100;
        return ch;
    }

    // Reads the first letter of `text` on the row tick of order 0, row 0.
    void TickWith(const std::string& text) {
        PrepareLetterText(Bytes(text));
        // Order 0, row 0 and tick 0 give letter index 0.
        ReportPosition(0, 0);
        song.tick = 0;
        LetterTrackTick(&song);
    }
};

TEST_F(LetterTrack, EachRowOwnsTwoLettersSplitAtHalfItsTicks) {
    ReportPosition(0, 5);  // a = 5
    // The expected values follow (row x 256 + tick x 256 / speed) / 128 in integer division. At
    // speed 5, tick 3 gives 153 and (1280 + 153) / 128 = 11, while tick 2 gives 102 and stays at
    // 10. Ticks past the speed carry into the next row's letters.
    const struct { std::int32_t speed, tick, index; } cases[] = {
        {6, 0, 10}, {6, 2, 10}, {6, 3, 11}, {6, 5, 11},
        {5, 0, 10}, {5, 2, 10}, {5, 3, 11}, {5, 4, 11},
        {3, 0, 10}, {3, 1, 10}, {3, 2, 11},
        {1, 0, 10},
        {6, 6, 12}, {6, 8, 12}, {6, 9, 13}, {6, 11, 13},  // EE1: the extra ticks read on
        {0, 0, 10}, {0, 3, 10},                           // speed 0: no halves
    };
    for (const auto& c : cases) {
        song.speed = c.speed;
        song.tick = c.tick;
        EXPECT_EQ(LetterIndex(&song), c.index) << "speed " << c.speed << " tick " << c.tick;
    }
}

TEST_F(LetterTrack, IndexCountsTheRowsOfEveryEarlierOrder) {
    song.speed = 6;
    song.tick = 4;
    // Orders 0 to 2 hold 64 rows each, so order 3, row 10 is row 202 of the pass, and 4 x 256 / 6
    // truncates to 170.
    ReportPosition(3, 10);
    EXPECT_EQ(LetterIndex(&song), 405);  // (202 x 256 + 170) / 128

    patterns[1].rowCount = 32;
    patterns[2].rowCount = 16;
    // The pattern rows are now 64, 32 and 16, and the order at index 3 names a pattern the song
    // lacks.
    song.orders[0] = 0;
    song.orders[1] = 1;
    song.orders[2] = 2;
    song.orders[3] = 9;  // names no pattern: 64 rows
    song.tick = 0;
    // Orders from 4 on lie past the song length yet still count. The zero-initialized song names
    // pattern 0, with 64 rows, in each of them, which gives the 251 x 64 term for order 255.
    const struct { std::uint8_t order, row; std::int32_t index; } cases[] = {
        {0, 0, 0}, {1, 0, 128}, {2, 3, 2 * (96 + 3)}, {4, 0, 2 * (64 + 32 + 16 + 64)},
        {255, 0, 2 * (64 + 32 + 16 + 64 + 251 * 64)},  // far past the song's length: still in the table
    };
    for (const auto& c : cases) {
        ReportPosition(c.order, c.row);
        EXPECT_EQ(LetterIndex(&song), c.index) << int(c.order);
    }
}

TEST_F(LetterTrack, NothingPlayingReadsOrderZeroRowZero) {
    ring.blockInfo = nullptr;
    song.tick = 3;
    // A null block table reads as order 0, row 0. Tick 3 at the fixture's speed 6 falls in the
    // row's second half, giving index 1.
    EXPECT_EQ(LetterIndex(&song), 1);
}

TEST_F(LetterTrack, PreparedTextKeepsOnlyPrintableSevenBitBytes) {
    const std::string text = "  ab\r\n c\x7f\x80\xff\x20\x21-1\t";
    EXPECT_EQ(PrepareLetterText(Bytes(std::string(50, 'z'))), 50);
    // Only bytes from 0x21 to 0x7F stay: spaces, control bytes and bytes from 0x80 up are dropped,
    // and the call returns the count kept.
    EXPECT_EQ(PrepareLetterText(Bytes(text)), 7);
    const std::string kept = "abc\x7f!-1";
    for (int i = 0; i < 7; ++i) EXPECT_EQ(LetterAt(i), static_cast<std::uint8_t>(kept[i])) << i;
    for (int i = 7; i < 60; ++i) EXPECT_EQ(LetterAt(i), 0) << i;  // the earlier text is gone
}

TEST_F(LetterTrack, LongTextKeepsTheFirstMillionLettersAndOutsideReadsZero) {
    // The five letters past the buffer are cut off. Every index outside 0 to LetterBufferSize - 1,
    // whether negative or at either INT32 limit, reads 0.
    std::string text(LetterBufferSize + 5, 'b');
    text[0] = 'a';
    text[LetterBufferSize - 1] = 'y';
    EXPECT_EQ(PrepareLetterText(Bytes(text)), LetterBufferSize);
    EXPECT_EQ(LetterAt(0), 'a');
    EXPECT_EQ(LetterAt(LetterBufferSize - 1), 'y');
    EXPECT_EQ(LetterAt(LetterBufferSize), 0);
    EXPECT_EQ(LetterAt(-1), 0);
    EXPECT_EQ(LetterAt(INT32_MIN), 0);
    EXPECT_EQ(LetterAt(INT32_MAX), 0);
}

TEST_F(LetterTrack, LettersSelectThePhonemeWhoseNameHoldsThem) {
    const struct { std::string letter; int phoneme; std::uint8_t current; } cases[] = {
        {"a", 0, 'a'},  {"A", 0, 'a'},  {"k", 8, 'k'},  {"c", 8, 'c'},  {"q", 8, 'q'},  {"X", 8, 'x'},
        {"1", 20, '1'}, {"3", 22, '3'}, {"z", 18, 'z'}, {"Z", 18, 'z'}, {"w", 12, 'w'},
        // Unchanged: no name holds them, or they lie just outside A to Z.
        {"-", Melody, '-'}, {"@", Melody, '@'}, {"[", Melody, '['}, {"`", Melody, '`'}, {"", Melody, 0},
    };
    // The letter is folded to lowercase before the names are searched, and the folded letter
    // becomes currentLetter. Only A to Z fold, so '@', '[' and '`' match nothing. Name 8 holds
    // four letters, so k, c, q and x all pick it.
    for (const auto& c : cases) {
        Sound(0, Melody);
        TickWith(c.letter);
        EXPECT_EQ(currentLetter, c.current) << c.letter;
        EXPECT_EQ(channelTable[0].instrument, c.phoneme) << c.letter;
    }
}

TEST_F(LetterTrack, NamesAreNotFolded) {
    // Once instrument 19 is named "Y", the folded letter 'y' no longer matches it, and so neither
    // typed case selects it.
    instruments[19].name[0] = 'Y';
    for (const char* letter : {"y", "Y"}) {
        Sound(0, Melody);
        TickWith(letter);
        EXPECT_EQ(channelTable[0].instrument, Melody) << letter;
    }
}

TEST_F(LetterTrack, SwitchRestartsTheVoiceOnThePhonemeAndKeepsTheNote) {
    Channel& ch = Sound(1, Melody, 50);
    // The switch restarts whichever voice the channel points at, here slot 33, and leaves slot 1
    // as it was.
    ch.voice = &voiceTable[33];  // on its twin slot
    Voice& v = voiceTable[33];
    v = voiceTable[1];
    v.index = 33;
    voiceTable[1] = Voice{};
    voiceTable[1].index = 1;
    TickWith("e");

    // Sample 3 has relative note 1, so realNote becomes 51, and all three period fields take the
    // linear period of 51 at finetune 9.
    const Sample& s = samples[3];
    EXPECT_EQ(ch.instrument, 3);
    EXPECT_EQ(ch.voice, &v);
    EXPECT_EQ(v.sample, &s);
    EXPECT_EQ(v.positionInt, 0);
    EXPECT_EQ(v.positionFrac, 0u);
    EXPECT_EQ(v.direction, DirectionForward);
    EXPECT_EQ(v.startOffset, 0);
    // Step, gains and requests stay for the next tick's voice update.
    EXPECT_EQ(v.stepFrac, 4321u);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(ch.flags, PitchChanged | VolumeChanged);
    EXPECT_EQ(ch.note, 50);
    EXPECT_EQ(ch.realNote, 50 + s.relativeNote);
    const std::int32_t period = LinearPeriod(50 + s.relativeNote, s.finetune);
    EXPECT_EQ(ch.period, period);
    EXPECT_EQ(ch.targetPeriod, period);
    EXPECT_EQ(ch.portaTarget, period);
}

TEST_F(LetterTrack, AmigaSongsGetThePeriodOnTheirOwnScale) {
    // Clearing the linear-table flag makes the switch compute Amiga periods; sample 4 brings
    // relative note 2 and finetune 22.
    song.flags = 0;
    Channel& ch = Sound(0, Melody, 60);
    TickWith("f");
    const Sample& s = samples[4];
    EXPECT_EQ(ch.instrument, 4);
    EXPECT_EQ(ch.period, AmigaPeriod(60 + s.relativeNote, s.finetune));
    EXPECT_EQ(ch.targetPeriod, ch.period);
    EXPECT_EQ(ch.portaTarget, ch.period);
}

TEST_F(LetterTrack, RealNoteWrapsModulo256) {
    Channel& ch = Sound(0, Melody, 1);
    TickWith("a");  // relative note -2
    // 1 - 2 is stored as 255, and the period is taken at that wrapped note.
    EXPECT_EQ(ch.realNote, 255);
    EXPECT_EQ(ch.period, LinearPeriod(255, samples[0].finetune));
}

TEST_F(LetterTrack, ChannelsOutsideTheSwitchableSetAreLeftAlone) {
    // Every one of these channels falls outside the switch: the bass, an instrument number past
    // the 25, a voice with no sample, a channel already on the phoneme, and channel 4, beyond the
    // song's four channels.
    Sound(0, Bass);
    Sound(1, 200);
    Sound(2, Melody);
    voiceTable[2].sample = nullptr;  // silent
    Sound(3, 0);                     // already on "a"
    Sound(4, Melody);                // beyond the song's channels
    TickWith("a");
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(voiceTable[j].positionInt, 57) << j;
        EXPECT_EQ(channelTable[j].period, 1234) << j;
    }
    EXPECT_EQ(channelTable[0].instrument, Bass);
    EXPECT_EQ(channelTable[2].instrument, Melody);
    EXPECT_EQ(voiceTable[2].sample, nullptr);
    EXPECT_EQ(channelTable[4].instrument, Melody);
}

TEST_F(LetterTrack, PhonemeChannelsMoveToAnotherPhoneme) {
    // Channels already on any phoneme count as switchable too, not only the melody.
    Sound(0, 5);
    Sound(1, 22);
    TickWith("h");
    EXPECT_EQ(channelTable[0].instrument, 6);
    EXPECT_EQ(channelTable[1].instrument, 6);
    EXPECT_EQ(voiceTable[1].sample, &samples[6]);
}

TEST_F(LetterTrack, LaterMatchingInstrumentWinsAndARepeatedLetterSwitchesOnce) {
    // Instruments 0 ("a"), 2 ("da") and 15 ("saa") all hold 'a'. The highest index wins, and the
    // restarted position shows the switch landed there.
    instruments[2].name[1] = 'a';   // "da"
    instruments[15].name[1] = 'a';  // "sa"
    instruments[15].name[2] = 'a';  // "saa"
    Sound(0, Melody);
    TickWith("a");
    EXPECT_EQ(channelTable[0].instrument, 15);
    EXPECT_EQ(voiceTable[0].sample, &samples[15]);
    EXPECT_EQ(voiceTable[0].positionInt, 0);
}

TEST_F(LetterTrack, FullLengthNameRunsOnIntoTheTypeByte) {
    Instrument& inst = instruments[7];
    // All 22 name bytes are filled, so the search finds no terminator and runs into the type byte.
    // That is why '#' selects instrument 7, just as the 'i' at byte 5 does.
    for (int k = 0; k < 22; ++k) inst.name[k] = '-';
    inst.name[5] = 'i';
    inst.type = '#';
    Sound(0, Melody);
    TickWith("#");
    EXPECT_EQ(channelTable[0].instrument, 7);
    Sound(0, Melody);
    TickWith("i");
    EXPECT_EQ(channelTable[0].instrument, 7);
}

TEST_F(LetterTrack, OnlyTheSongsOwnInstrumentsAreScanned) {
    // Five instruments: "a" to "f". No record past the fifth is read.
    std::vector<Instrument> few(instruments.begin(), instruments.begin() + 5);
    // "g" is index 5, just past the five records, so it is not found, while "f" at index 4 is.
    song.instruments = few.data();
    song.instrumentCount = 5;
    Sound(0, Melody);
    TickWith("g");
    EXPECT_EQ(channelTable[0].instrument, Melody);
    TickWith("f");
    EXPECT_EQ(channelTable[0].instrument, 4);

    // A negative count scans no instrument at all.
    song.instrumentCount = -3;
    Sound(0, Melody);
    TickWith("a");
    EXPECT_EQ(channelTable[0].instrument, Melody);
}

TEST_F(LetterTrack, PhonemeWithoutSamplesPutsTheEmptySampleOnTheVoice) {
    // The phoneme's first sample slot holds the empty sample, and the voice takes that as it is.
    instruments[1].samples[0] = &emptySample;
    Sound(0, Melody);
    TickWith("b");
    EXPECT_EQ(channelTable[0].instrument, 1);
    EXPECT_EQ(voiceTable[0].sample, &emptySample);
}

// Through the sequencer: a melody note on instrument 24 of the file is sung
// with the phonemes the text names, two letters per row.
TEST(LetterTrackSong, MelodyNoteTakesThePhonemesOfTheText) {
    XmModule module;
    module.channels = 2;
    for (int i = 0; i < 24; ++i) {
        XmSample s = RampSample(400);
        // Only "b" is shifted, by twelve semitones, so its switch shows in realNote.
        s.relativeNote = static_cast<std::int8_t>(i == 1 ? 12 : 0);
        module.instruments.push_back(OneSampleInstrument(s, i < 23 ? PhonemeNames[i] : "melodi"));
    }
    // Instrument 24 in the file is index 23, "melodi". File note 49 becomes channel note 48, as
    // the period check below expects.
    SetCell(module.patterns[0], 2, 0, 0, Cell(49, 24));
    SetCell(module.patterns[0], 2, 1, 0, Cell(51));
    SequencerHarness harness(module);
    ASSERT_TRUE(harness.Loaded());
    // Only letters 0 and 1 are read in this test, so "-a" is never reached.
    const std::string text = "ab-a";
    PrepareLetterText(Bytes(text));

    harness.Tick();  // row 0, tick 0: "a"
    Channel& ch = harness.ChannelAt(0);
    EXPECT_EQ(ch.instrument, 0);
    EXPECT_EQ(harness.VoiceOf(0).sample, harness.song->instruments[0].samples[0]);
    EXPECT_EQ(ch.period, LinearPeriod(48, 0));
    harness.RunTicks(3);  // tick 3: "b", twelve semitones up
    EXPECT_EQ(ch.instrument, 1);
    EXPECT_EQ(ch.realNote, 60);
    EXPECT_EQ(ch.period, LinearPeriod(60, 0));
    harness.Tick();  // the next voice update takes the new period: 16726 Hz
    EXPECT_EQ(harness.VoiceOf(0).stepInt, 0);
    // The step has no whole part and a large fraction.
    EXPECT_GT(harness.VoiceOf(0).stepFrac, 1600000000u);
    // Without a ring the position queries report order 0, row 0 (the audio
    // heard trails the sequencer), so every row reads letters 0 and 1 here.
    harness.FinishRow();
    harness.Tick();  // row 1, tick 0: "a" again, on the melody's next note
    EXPECT_EQ(ch.note, 50);
    EXPECT_EQ(ch.instrument, 0);
    EXPECT_EQ(ch.realNote, 50);
    EXPECT_EQ(harness.VoiceOf(0).sample, harness.song->instruments[0].samples[0]);
    harness.RunTicks(3);
    EXPECT_EQ(ch.instrument, 1);
    // This is row 1's note 50 plus the twelve semitones of "b".
    EXPECT_EQ(ch.realNote, 62);
    // The text is global, and clearing it keeps it from reaching later tests.
    PrepareLetterText({});
}

// The shipped song, loaded: its last row reads the last two letters of one
// pass through the orders, and order 0 starts again from letter 0 (the
// shipped song of 11 orders and 672 rows reads letters 0 to 1343).
TEST_F(LetterTrack, ShippedSongReadsTheTextFromItsStartOnEveryPass) {
    ring.blockInfo = nullptr;
    SequencerHarness harness(std::vector<std::uint8_t>(embeddedSong, embeddedSong + embeddedSongSize));
    ASSERT_TRUE(harness.Loaded());
    // Releasing the song stops playback, which frees the block table: the
    // local table is taken back before the harness goes.
    struct LocalTable {
        // Declared after the harness, this guard is destroyed first. The ring therefore points at
        // nothing by the time the song is released, so the fixture's vector is never freed there.
        explicit LocalTable(BlockInfo* table) { ring.blockInfo = table; }
        ~LocalTable() { ring.blockInfo = nullptr; }
    } localTable(blocks.data());
    Song* shipped = harness.song;
    ASSERT_GT(shipped->songLength, 0);
    std::int32_t rows = 0;
    // Sums the rows of one pass through the orders, taking each order's pattern.
    for (int o = 0; o < shipped->songLength; ++o) rows += shipped->patterns[shipped->orders[o]].rowCount;
    const int lastOrder = shipped->songLength - 1;
    const std::int32_t lastRow = shipped->patterns[shipped->orders[lastOrder]].rowCount - 1;

    shipped->speed = 6;
    shipped->tick = 5;
    ReportPosition(static_cast<std::uint8_t>(lastOrder), static_cast<std::uint8_t>(lastRow));
    // Row 2 x rows - 1 of the pass holds letters 2 x rows - 2 and 2 x rows - 1, and tick 5 reads
    // the second. Order 0, row 0 then gives 0, not 2 x rows.
    EXPECT_EQ(LetterIndex(shipped), 2 * rows - 1);
    shipped->tick = 0;
    ReportPosition(0, 0);
    EXPECT_EQ(LetterIndex(shipped), 0);
}

}  // namespace

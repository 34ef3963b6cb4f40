// The song and the text compiled into the program: the figures the letter
// track relies on, and what the letter track makes of them when the song
// plays through the real block renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/offline_render.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"

namespace {

// Index i is instrument i + 1. The first 23 entries name the phonemes by the letters they sing,
// and PhonemeNamed searches these strings. The last entry is the melody instrument.
const char* const InstrumentNames[24] = {"a", "b", "d", "e", "f", "g", "h", "ij", "kcqx", "l", "m", "n",
                                         "ow", "p", "r", "s", "t", "u", "vz", "y", "\xE6" "1", "\xF8" "2",
                                         "\xE5" "3", "melodi"};

class EmbeddedSong : public ::testing::Test {
protected:
    Song* song = nullptr;
    // The data is set and the memory stream installed before SongLoad, so the load reads the
    // embedded song.
    void SetUp() override {
        MemoryStreamSetData(embeddedSong, embeddedSongSize);
        InstallMemoryStream();
        song = SongLoad(nullptr, nullptr);
        ASSERT_NE(song, nullptr);
    }
    void TearDown() override { SongFree(song); }
    const Instrument& InstrumentAt(int i) const { return song->instruments[i]; }
    // Dereferences samples[0] without a check.
    const Sample& FirstSample(int i) const { return *song->instruments[i].samples[0]; }
};

std::string NameOf(const Instrument& instrument) {
    return std::string(reinterpret_cast<const char*>(instrument.name),
                       strnlen(reinterpret_cast<const char*>(instrument.name), sizeof instrument.name));
}

TEST_F(EmbeddedSong, HasTheShapeTheLetterTrackCountsOn) {
    EXPECT_EQ(song->songLength, 11);
    EXPECT_EQ(song->restartPosition, 0);
    EXPECT_EQ(song->defaultBpm, 125);
    EXPECT_EQ(song->defaultSpeed, 6);
    EXPECT_EQ(song->flags & SongLinearTable, SongLinearTable);
    EXPECT_LE(song->channelCount, 32);
    ASSERT_EQ(song->instrumentCount, 31);
    // Ten orders of 64 rows and one of 32 give 672 rows. The letter index checked below tops out
    // at 1343, which is 2 × 672 − 1.
    int rows = 0;
    for (int order = 0; order < song->songLength; ++order) {
        const int count = song->patterns[song->orders[order]].rowCount;
        EXPECT_EQ(count, order < 10 ? 64 : 32) << "order " << order;
        rows += count;
    }
    EXPECT_EQ(rows, 672);
}

// An all-zero sampleMap sends every key to sample 0. There is no envelope or vibrato, and each
// sample is 16-bit at volume 64 and panning 128, with a first frame of 0.
TEST_F(EmbeddedSong, PhonemesAreNamedLoopedAndPlainly16Bit) {
    for (int i = 0; i < 24; ++i) EXPECT_EQ(NameOf(InstrumentAt(i)), InstrumentNames[i]) << "instrument " << i + 1;
    for (int i = 0; i < 23; ++i) {
        SCOPED_TRACE(InstrumentNames[i]);
        const Instrument& instrument = InstrumentAt(i);
        const Sample& sample = FirstSample(i);
        EXPECT_EQ(instrument.sampleCount, 1);
        EXPECT_TRUE(std::all_of(instrument.sampleMap, instrument.sampleMap + 96, [](std::uint8_t s) { return s == 0; }));
        EXPECT_EQ(instrument.volumeType & EnvelopeOn, 0);
        EXPECT_EQ(instrument.panningType & EnvelopeOn, 0);
        EXPECT_EQ(instrument.vibratoDepth, 0);
        EXPECT_TRUE(sample.loopType == LoopForward || sample.loopType == LoopPingPong);
        EXPECT_EQ(sample.bitsPerSample, 16);
        EXPECT_EQ(sample.volume, 64);
        EXPECT_EQ(sample.panning, 128);
        EXPECT_EQ(sample.data[0], 0) << "a phoneme starts from silence";
    }
}

// A letter switch keeps the voice's step, so every voice sample must be
// tuned alike for the carried-over step to be right.
TEST_F(EmbeddedSong, VoiceSamplesShareOneTuning) {
    const Sample& melody = FirstSample(23);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(FirstSample(i).relativeNote, melody.relativeNote) << InstrumentNames[i];
        EXPECT_EQ(FirstSample(i).finetune, melody.finetune) << InstrumentNames[i];
    }
}

TEST_F(EmbeddedSong, MelodyInstrumentHasSustainedEnvelopeAndAutoVibrato) {
    const Instrument& melody = InstrumentAt(23);
    EXPECT_EQ(melody.sampleCount, 1);
    EXPECT_NE(FirstSample(23).loopType, LoopNone);
    EXPECT_EQ(melody.volumeType & (EnvelopeOn | EnvelopeSustain), EnvelopeOn | EnvelopeSustain);
    EXPECT_GE(melody.volumePointCount, 2);
    // The sustain point must index an existing envelope point.
    EXPECT_LT(melody.volumeSustainPoint, melody.volumePointCount);
    EXPECT_EQ(melody.vibratoType, 0);
    EXPECT_EQ(melody.vibratoSweep, 18);
    EXPECT_EQ(melody.vibratoDepth, 16);
    EXPECT_EQ(melody.vibratoRate, 25);
}

TEST_F(EmbeddedSong, InstrumentTwentyFiveIsAnUnloopedCopyOfKcqx) {
    const Sample& copy = FirstSample(24);
    const Sample& kcqx = FirstSample(8);
    EXPECT_EQ(copy.loopType, LoopNone);
    ASSERT_EQ(copy.length, kcqx.length);
    // Only the frames before kcqx's loop start are compared; the copy itself has no loop.
    EXPECT_EQ(std::memcmp(copy.data, kcqx.data, kcqx.loopStart * sizeof(std::int16_t)), 0);
}

// Splits on CR LF. Text after the last CR LF would be dropped, which the check at the end catches.
std::vector<std::string> TextLines() {
    const std::string text(reinterpret_cast<const char*>(embeddedText), static_cast<std::size_t>(embeddedTextSize));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "the last line ends with CR LF";
    return lines;
}

// Every non-empty line is 19 characters: four groups of four, with blanks at columns 4, 9 and 14.
// The first line opens with two blanks. There are 18 blocks, 144 lines in all, with 17 gaps: 3 of
// two empty lines and 14 of one. That is 20 empty lines, and 144 + 20 = 164.
TEST(EmbeddedText, IsLinesOfFourGroupsInBlocks) {
    EXPECT_EQ(embeddedTextSize, 3064);
    const std::vector<std::string> lines = TextLines();
    ASSERT_EQ(lines.size(), 164u);
    std::vector<int> blocks;
    std::vector<int> gaps;
    int run = 0, empty = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            if (run > 0) blocks.push_back(run);
            run = 0;
            ++empty;
            continue;
        }
        if (empty > 0) gaps.push_back(empty);
        empty = 0;
        ++run;
        ASSERT_EQ(line.size(), 19u) << "line " << i + 1;
        for (std::size_t c = 0; c < 19; ++c) {
            const char ch = line[c];
            if (c % 5 == 4) EXPECT_EQ(ch, ' ') << "line " << i + 1;
            else if (i == 0 && c < 2) EXPECT_EQ(ch, ' ');
            else EXPECT_TRUE(ch == '-' || std::strchr("abdefghijklmnoprstuvy123", ch) != nullptr)
                     << "line " << i + 1 << " holds '" << ch << "'";
        }
    }
    // The last block is pushed after the loop. An empty final line would push a 0 here, which the
    // expected list does not hold.
    blocks.push_back(run);
    std::sort(blocks.begin(), blocks.end());
    std::vector<int> expected = {7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 10};
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 2), 3);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 1), 14);
}

TEST(EmbeddedText, FiltersTo2302Letters) {
    // 144 lines of 16 group characters each make 2304, two more than the count. Index 2302 must
    // hold the terminating 0.
    EXPECT_EQ(PrepareLetterText({embeddedText, static_cast<std::size_t>(embeddedTextSize)}), 2302);
    EXPECT_NE(letterBuffer[2301], 0);
    EXPECT_EQ(letterBuffer[2302], 0);
}

// Plays the embedded song with its text through the block renderer and
// records, on every tick, the letter index the letter track uses and the
// voice channel's instrument after the tick.
struct TickRecord {
    std::int32_t letterIndex;
    std::int32_t row;  // absolute row being sequenced
    std::uint8_t voiceInstrument;
    bool voiceNoteStarts;
};
// Shared by the tests below, and cleared at the start of each.
std::vector<TickRecord> records;

// LetterIndex is read before SongTick, so it is the index that tick uses. Afterwards the tick
// counter has moved on, so a counter of 0 means tick speed−1 was just done. Cell row ×
// channelCount is channel 0 of the current row. voiceNoteStarts is set when the tick just done was
// the row tick and the cell holds a note from 1 to 96.
void RecordingTick(Song* song) {
    const std::int32_t index = LetterIndex(song);
    SongTick(song);
    std::int32_t row = song->row;
    for (int order = 0; order < song->orderIndex; ++order) row += song->patterns[song->orders[order]].rowCount;
    const int tickDone = song->tick == 0 ? song->speed - 1 : song->tick - 1;
    const PatternCell& cell = song->patterns[song->orders[song->orderIndex]].cells[song->row * song->channelCount];
    records.push_back({index, row, channelTable[0].instrument, tickDone == 0 && cell.note >= 1 && cell.note <= 96});
}

TEST_F(EmbeddedSong, LetterIndexCoversTheSongAndWrapsToZero) {
    PrepareLetterText({embeddedText, static_cast<std::size_t>(embeddedTextSize)});
    song->tickCallback = RecordingTick;
    records.clear();
    std::vector<std::int16_t> pcm;
    // A loop is 672 rows × 6 ticks × 882 frames, 882 being one tick at 125 BPM and 44100 Hz. The
    // extra 4 s carries playback past the loop's end, and one loop is 4032 ticks.
    const std::int64_t loopFrames = 672LL * 6 * 882;
    ASSERT_TRUE(RenderOffline(song, loopFrames + 4 * 44100, pcm));
    ASSERT_GT(records.size(), 4032u);
    int highest = 0;
    bool wrapped = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
        ASSERT_GE(records[k].letterIndex, 0) << "tick " << k;
        ASSERT_LE(records[k].letterIndex, 1343) << "tick " << k;
        highest = std::max(highest, records[k].letterIndex);
        // A drop of more than 2 counts as the wrap. It must go from 1342 or more down to 1 or
        // less.
        if (k > 0 && records[k].letterIndex < records[k - 1].letterIndex - 2) {
            EXPECT_GE(records[k - 1].letterIndex, 1342);
            EXPECT_LE(records[k].letterIndex, 1);
            wrapped = true;
        }
    }
    EXPECT_EQ(highest, 1343);
    EXPECT_TRUE(wrapped);
}

// Returns the index of the first phoneme whose name holds the letter. 0 and letters no phoneme
// names, such as '-', give -1.
int PhonemeNamed(std::uint8_t letter) {
    for (int i = 0; i < 23; ++i)
        if (letter != 0 && std::strchr(InstrumentNames[i], letter) != nullptr) return i;
    return -1;
}

// The voice channel names the melody instrument on every note, but the text
// is laid out so that the letter read on each note's row tick names the
// syllable's first sound, and the note is sung on that phoneme from its
// first tick, never on the bare melody sample. A text shifted by a row
// reads '-' on most row ticks instead.
TEST_F(EmbeddedSong, EverySungNoteStartsOnTheLetterOfItsRowTick) {
    PrepareLetterText({embeddedText, static_cast<std::size_t>(embeddedTextSize)});
    song->tickCallback = RecordingTick;
    records.clear();
    std::vector<std::int16_t> pcm;
    // Two full loops are rendered. For each note start, the letter read must belong to a phoneme,
    // and channel 0's instrument must equal that phoneme's index. Requiring more than 200 notes
    // stops an empty run from passing.
    ASSERT_TRUE(RenderOffline(song, 2 * 672LL * 6 * 882, pcm));
    int notes = 0;
    for (const TickRecord& r : records) {
        if (!r.voiceNoteStarts) continue;
        ++notes;
        const int phoneme = PhonemeNamed(LetterAt(r.letterIndex));
        EXPECT_GE(phoneme, 0) << "note at absolute row " << r.row << " reads '" << LetterAt(r.letterIndex) << "'";
        EXPECT_EQ(r.voiceInstrument, phoneme) << "note at absolute row " << r.row;
    }
    EXPECT_GT(notes, 200);
}

}  // namespace

// The XM reader: module header, pattern unpacking, instruments, samples,
// and what it makes of damaged or hostile files.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "module/xm_reader.h"
#include "player/tick_driver.h"
#include "support/song_sanity.h"
#include "support/xm_writer.h"

namespace {

// Lets unique_ptr release a loaded song through SongFree, so every song a test loads is freed even
// when an ASSERT returns from the test early.
struct SongDeleter {
    void operator()(Song* song) const { SongFree(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// Wraps LoadXmBytes. A null result becomes an empty SongPtr, so a failed load reads as false in
// EXPECT_FALSE. With no callback, the sample data comes from the file's own bytes; with a
// callback, those bytes are skipped and the callback fills the buffer instead.
SongPtr Load(const std::vector<std::uint8_t>& bytes, SampleLoadCallback callback = nullptr) {
    return SongPtr(LoadXmBytes(bytes, callback));
}
// Serialises the module with WriteXm and loads the bytes, so most tests describe a file as fields
// and not as raw bytes.
SongPtr Load(const XmModule& module) { return Load(WriteXm(module)); }

// Where the first instrument starts in the writer's output.
std::size_t InstrumentOffset(XmModule module) {
    // The module is taken by value, so clearing its instruments leaves the caller's copy whole.
    // The tests take the size of this instrument-less output as the offset of the first instrument
    // in the full output.
    module.instruments.clear();
    return WriteXm(module).size();
}

// Writes little-endian, low byte first: 0x1234 puts 0x34 at `at` and 0x12 at at + 1. It has no
// bounds check, so at + 1 must lie inside the vector.
void Put16At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

XmModule OneInstrumentModule(const XmSample& sample) {
    XmModule m;
    m.instruments.push_back(OneSampleInstrument(sample));
    return m;
}

// Dereferences without checks. The caller must have asserted that the song loaded and that it has
// an instrument with a sample.
const Sample& FirstSample(const SongPtr& song) { return *song->instruments[0].samples[0]; }

// The default is 16-bit. Pass false to get an 8-bit sample, whose frames the reader scales by 256.
XmSample Frames(std::vector<std::int16_t> frames, bool sixteenBit = true) {
    XmSample s;
    s.frames = std::move(frames);
    s.sixteenBit = sixteenBit;
    return s;
}

// Frame i holds 100 * (i + 1), so every frame is distinct and a copied guard frame can be traced
// to its source. Past 327 frames the value no longer fits 16 bits and wraps; the 500-frame test
// relies on that.
XmSample DistinctFrames(std::uint32_t count) {
    XmSample s;
    s.sixteenBit = true;
    for (std::uint32_t i = 0; i < count; ++i) s.frames.push_back(static_cast<std::int16_t>(100 * (i + 1)));
    return s;
}

// --- module header ---------------------------------------------------------

TEST(XmHeader, ReadsTheHeaderFields) {
    XmModule m;
    m.channels = 6;
    m.restartPosition = 1;
    m.flags = 0;
    m.speed = 3;
    m.bpm = 140;
    m.orders = {0, 0, 0};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    // The song length comes from the three orders written. None of them was set as a separate
    // length.
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->restartPosition, 1);
    EXPECT_EQ(song->channelCount, 6);
    EXPECT_EQ(song->flags, 0);
    EXPECT_EQ(song->defaultSpeed, 3);
    EXPECT_EQ(song->defaultBpm, 140);
    // Never set in the module: the reader supplies 64 as the starting global volume.
    EXPECT_EQ(song->initialGlobalVolume, 64);
    // The reader wires the player's tick function into every loaded song.
    EXPECT_EQ(song->tickCallback, &SongTick);
    EXPECT_EQ(song->globalVolume, 0) << "playback state is left to the start of playback";
    EXPECT_EQ(song->instrumentCount, 0);
    EXPECT_EQ(song->instruments, nullptr);
}

TEST(XmHeader, SignatureMustMatchExactly) {
    // The default module loads. This shows that each failure below comes from the signature alone.
    EXPECT_TRUE(Load(XmModule{}));
    // Each string differs from the accepted one only in letter case or in one character. So the
    // comparison is exact and case-sensitive.
    for (const char* signature : {"extended Module: ", "Extended module: ", "Extended Module:_", "Extended Module;",
                                  "EXTENDED MODULE: "}) {
        XmModule m;
        m.signature = signature;
        EXPECT_FALSE(Load(m)) << signature;
    }
}

TEST(XmHeader, ModuleShorterThanTheSignatureFails) {
    std::vector<std::uint8_t> bytes = WriteXm(XmModule{});
    // The signature "Extended Module: " is 17 characters, so 16 bytes stop one short of it.
    bytes.resize(16);
    EXPECT_FALSE(Load(bytes));
}

TEST(XmHeader, HeaderSizePlacesTheFirstPattern) {
    XmModule m;
    // A header larger than usual: the first pattern must be found at 60 + headerSize, not straight
    // after the fields the reader knows.
    m.headerSize = 300;
    // Row 0, channel 1. It lands at cells[1] because cells are stored row by row, channels side by
    // side.
    SetCell(m.patterns[0], m.channels, 0, 1, Cell(12, 1));
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].cells[1].note, 12);
}

// --- pattern count -----------------------------------------------------------

TEST(XmPatternCount, OrdersNamingUnstoredPatternsGetEmpty64RowPatterns) {
    XmModule m;
    m.patterns = {XmPattern{}, XmPattern{}};
    m.patterns[1].rows = 8;
    // Only the first three orders count here. Pattern 5 is the highest named, so six patterns
    // exist; patterns 2 to 5 are not stored and are made empty.
    m.orders = {0, 5, 1, 9};
    m.songLength = 3;  // the 9 is past the song's end
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    // One more than the highest pattern number named within the song length: 5 + 1.
    EXPECT_EQ(song->usedPatternCount, 6);
    EXPECT_EQ(song->patternCount, 6);
    EXPECT_EQ(song->patterns[1].rowCount, 8);
    for (int p = 2; p <= 5; ++p) {
        ASSERT_EQ(song->patterns[p].rowCount, 64) << p;
        for (int c = 0; c < 64 * m.channels; ++c) EXPECT_EQ(song->patterns[p].cells[c].note, 0);
    }
}

TEST(XmPatternCount, SongLengthZeroKeepsExactlyTheStoredPatterns) {
    XmModule m;
    m.patterns = {XmPattern{}, XmPattern{}, XmPattern{}};
    // Order 7 lies past a song length of 0, so it names nothing. patternCount keeps only the three
    // stored patterns.
    m.orders = {7};
    m.songLength = 0;
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->usedPatternCount, 0);
    EXPECT_EQ(song->patternCount, 3);
}

TEST(XmPatternCount, SongLengthIsHeldToTheOrderTable) {
    struct Case {
        std::uint16_t stored;
        std::int16_t expected;
    };
    // The field is read as signed 16-bit. 300 is held to the 256-entry order table; 0x8000 and
    // 0xFFFF have the top bit set and give 0.
    for (Case c : {Case{300, 256}, Case{256, 256}, Case{0x8000, 0}, Case{0xFFFF, 0}}) {
        XmModule m;
        m.orders = std::vector<std::uint8_t>(256, 0);
        m.orders[255] = 3;
        std::vector<std::uint8_t> bytes = WriteXm(m);
        // Offset 64 is the song-length field: the 60 bytes before the header size, then the 4-byte
        // header size itself.
        Put16At(bytes, 64, c.stored);
        SongPtr song = Load(bytes);
        ASSERT_TRUE(song) << c.stored;
        EXPECT_EQ(song->songLength, c.expected) << c.stored;
        // With a full table, order 255 names pattern 3, giving 4 used patterns. With length 0, no
        // order is used.
        EXPECT_EQ(song->usedPatternCount, c.expected == 256 ? 4 : 0) << c.stored;
    }
}

// --- pattern cells -----------------------------------------------------------

TEST(XmPatternCells, UnpacksRowByRowForEveryChannel) {
    XmModule m;
    m.channels = 3;
    m.patterns[0].rows = 4;
    SetCell(m.patterns[0], 3, 0, 0, Cell(1, 1, 0x10, 0x0F, 0x06));
    SetCell(m.patterns[0], 3, 2, 1, Cell(96, 128, 0x50, 0x0C, 0x20));
    SetCell(m.patterns[0], 3, 3, 2, Cell(97));
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    const PatternCell* cells = song->patterns[0].cells;
    // Index = row * channels + channel with 3 channels: row 2, channel 1 is 7; row 3, channel 2 is
    // 11.
    const PatternCell a = cells[0], b = cells[2 * 3 + 1], c = cells[3 * 3 + 2];
    EXPECT_EQ(a.note, 1);
    EXPECT_EQ(a.instrument, 1);
    EXPECT_EQ(a.volume, 0x10);
    EXPECT_EQ(a.effect, 0x0F);
    EXPECT_EQ(a.parameter, 0x06);
    EXPECT_EQ(b.note, 96);
    EXPECT_EQ(b.instrument, 128);
    EXPECT_EQ(b.parameter, 0x20);
    // Note 97 is key-off and is stored as 255.
    EXPECT_EQ(c.note, 255);
    // A cell never set decodes to all zeros in every field.
    EXPECT_EQ(cells[1].note + cells[1].instrument + cells[1].volume + cells[1].effect + cells[1].parameter, 0);
}

struct CellCase {
    const char* what;
    std::vector<std::uint8_t> packed;  // the first cell's bytes
    PatternCell expected;
};

// Each case's bytes are followed by a marker cell (mask 0x81, note 50), which
// must land in the second cell: the first took exactly its own bytes.
class XmCellBytes : public ::testing::TestWithParam<CellCase> {};

TEST_P(XmCellBytes, DecodesAndConsumesExactlyItsBytes) {
    const CellCase& c = GetParam();
    XmModule m;
    m.patterns[0].rows = 1;
    m.patterns[0].packedOverride = c.packed;
    // Appends the marker cell. The first cell's bytes must be consumed exactly, or the marker
    // would land in the wrong cell.
    m.patterns[0].packedOverride.insert(m.patterns[0].packedOverride.end(), {0x81, 50});
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    const PatternCell got = song->patterns[0].cells[0];
    EXPECT_EQ(got.note, c.expected.note);
    EXPECT_EQ(got.instrument, c.expected.instrument);
    EXPECT_EQ(got.volume, c.expected.volume);
    EXPECT_EQ(got.effect, c.expected.effect);
    EXPECT_EQ(got.parameter, c.expected.parameter);
    // The default module has two channels, so cells[1] is the second channel of row 0, where the
    // marker belongs.
    EXPECT_EQ(song->patterns[0].cells[1].note, 50);
}

// A first byte with the top bit set is a mask. Its bits 0 to 4 select note, instrument, volume,
// effect and parameter, in that order: 0x94 sets bits 2 and 4, so only volume 0x40 and parameter
// 0x07 follow. A first byte without the top bit is the note, and four bytes follow. Note 97
// becomes 255 by either form, and instruments above 128 become 0.
INSTANTIATE_TEST_SUITE_P(
    Packing, XmCellBytes,
    ::testing::Values(CellCase{"mask alone", {0x80}, {}},
                      CellCase{"note and instrument", {0x83, 0x31, 0x02}, {0x31, 2, 0, 0, 0}},
                      CellCase{"volume and parameter", {0x94, 0x40, 0x07}, {0, 0, 0x40, 0, 0x07}},
                      CellCase{"effect only", {0x88, 0x0A}, {0, 0, 0, 0x0A, 0}},
                      CellCase{"bits 5 and 6 ignored", {0xE1, 0x20}, {0x20, 0, 0, 0, 0}},
                      CellCase{"note byte and four more", {0x31, 1, 2, 3, 4}, {0x31, 1, 2, 3, 4}},
                      CellCase{"zero note byte", {0x00, 5, 0, 0, 0}, {0, 5, 0, 0, 0}},
                      CellCase{"key off by mask", {0x81, 97}, {255, 0, 0, 0, 0}},
                      CellCase{"key off by note byte", {97, 0, 0, 0, 0}, {255, 0, 0, 0, 0}},
                      CellCase{"note 98 stays", {0x81, 98}, {98, 0, 0, 0, 0}},
                      CellCase{"instrument 128 stays", {0x82, 128}, {0, 128, 0, 0, 0}},
                      CellCase{"instrument 129 is none", {0x82, 129}, {0, 0, 0, 0, 0}},
                      CellCase{"instrument 200 is none", {0x10, 200, 0, 0, 0}, {0x10, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return "Case" + std::to_string(info.index); });

TEST(XmPatternCells, PackedSizeZeroReadsNothing) {
    XmModule m;
    m.patterns = {XmPattern{}, XmPattern{}};
    m.patterns[0].rows = 4;
    SetCell(m.patterns[0], m.channels, 0, 0, Cell(5));
    // Writes a packed size of 0. The reader keeps the 4 rows but fills nothing, even though a cell
    // was set.
    m.patterns[0].writeNoData = true;
    SetCell(m.patterns[1], m.channels, 0, 0, Cell(7, 3));
    m.patterns[1].rows = 2;
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rowCount, 4);
    EXPECT_EQ(song->patterns[0].cells[0].note, 0);
    EXPECT_EQ(song->patterns[1].rowCount, 2);
    // Pattern 1 still decodes, so after an empty pattern the reading resumes right after its
    // header.
    EXPECT_EQ(song->patterns[1].cells[0].note, 7);
    EXPECT_EQ(song->patterns[1].cells[0].instrument, 3);
}

TEST(XmPatternCells, PackedSizeDoesNotBoundTheReading) {
    // The header says 1 byte, the cells take 4: the reader follows the cells.
    XmModule m;
    m.patterns = {XmPattern{}, XmPattern{}};
    m.patterns[0].rows = 1;
    m.patterns[0].packedOverride = {0x81, 12, 0x81, 13};
    m.patterns[1].rows = 1;
    SetCell(m.patterns[1], m.channels, 0, 1, Cell(14));
    std::vector<std::uint8_t> bytes = WriteXm(m);
    // The pattern header starts at 60 + headerSize, and its packed-size field sits 7 bytes in
    // (4-byte length, 1 packing byte, 2-byte row count). This overwrites that size with 1.
    Put16At(bytes, 60 + m.headerSize + 7, 1);
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    // The second packed cell was decoded past the declared single byte, and pattern 1 still reads
    // right. So the reader's position comes from the bytes the cells consumed.
    EXPECT_EQ(song->patterns[0].cells[1].note, 13);
    EXPECT_EQ(song->patterns[1].cells[1].note, 14);
}

TEST(XmPatternCells, ZeroRowPatternHasNoGrid) {
    XmModule m;
    m.patterns[0].rows = 0;
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rowCount, 0);
    // No rows means no cell buffer at all, not an empty one.
    EXPECT_EQ(song->patterns[0].cells, nullptr);
}

TEST(XmPatternCells, MoreThan32ChannelsLoadWithTheWholeGrid) {
    XmModule m;
    m.channels = 40;
    m.patterns[0].rows = 2;
    SetCell(m.patterns[0], 40, 1, 39, Cell(60, 2));
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->channelCount, 40);
    // Row 1, channel 39 with 40 channels gives index 1 * 40 + 39 = 79. This shows the grid is not
    // cut at 32 channels.
    EXPECT_EQ(song->patterns[0].cells[1 * 40 + 39].note, 60);
    EXPECT_EQ(song->patterns[0].cells[1 * 40 + 39].instrument, 2);
}

// --- instruments -------------------------------------------------------------

TEST(XmInstruments, ReadsTheInstrumentFields) {
    XmInstrument inst = OneSampleInstrument(DistinctFrames(4), "lead voice");
    inst.sampleMap[0] = 0;
    inst.sampleMap[95] = 200;  // kept as read
    inst.volumeEnvelope.points = {{0, 64}, {10, 32}, {20, 0}};
    inst.volumeEnvelope.sustainPoint = 1;
    inst.volumeEnvelope.loopStart = 0;
    inst.volumeEnvelope.loopEnd = 2;
    inst.volumeEnvelope.type = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
    inst.panningEnvelope.points = {{0, 32}, {5, 64}};
    inst.panningEnvelope.type = EnvelopeOn;
    inst.vibratoType = 2;
    inst.vibratoSweep = 3;
    inst.vibratoDepth = 4;
    inst.vibratoRate = 5;
    inst.fadeout = 0x0100;
    XmModule m;
    m.instruments = {inst};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->instrumentCount, 1);
    const Instrument& got = song->instruments[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(got.name), "lead voice");
    EXPECT_EQ(got.sampleCount, 1);
    EXPECT_EQ(got.sampleMap[95], 200);
    EXPECT_EQ(got.volumePointCount, 3);
    EXPECT_EQ(got.volumeEnvelope[1].x, 10);
    EXPECT_EQ(got.volumeEnvelope[1].y, 32);
    // Entries past the three points read stay zero.
    EXPECT_EQ(got.volumeEnvelope[12].x + got.volumeEnvelope[12].y, 0);
    EXPECT_EQ(got.volumeSustainPoint, 1);
    EXPECT_EQ(got.volumeLoopEnd, 2);
    EXPECT_EQ(got.volumeType, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
    EXPECT_EQ(got.panningPointCount, 2);
    EXPECT_EQ(got.panningEnvelope[1].y, 64);
    EXPECT_EQ(got.panningType, EnvelopeOn);
    EXPECT_EQ(got.vibratoType, 2);
    EXPECT_EQ(got.vibratoSweep, 3);
    EXPECT_EQ(got.vibratoDepth, 4);
    EXPECT_EQ(got.vibratoRate, 5);
    // The stored 0x0100 comes out doubled.
    EXPECT_EQ(got.fadeout, 0x0200);
    EXPECT_EQ(got.nameTerminator, 0);
}

TEST(XmInstruments, FadeoutIsDoubledKeeping16Bits) {
    XmInstrument inst = OneSampleInstrument(DistinctFrames(2));
    inst.fadeout = 0x8001;
    XmModule m;
    m.instruments = {inst};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    // 0x8001 * 2 is 0x10002. Only the low 16 bits are kept, so 0x0002.
    EXPECT_EQ(song->instruments[0].fadeout, 0x0002);
}

TEST(XmInstruments, InstrumentWithoutSamplesConsumesExactlyItsHeaderSize) {
    XmModule m;
    XmInstrument empty;
    empty.name = "silent";
    // An instrument with no samples has its header read up to the sample count, and the reader
    // then moves on exactly headerSize bytes from the instrument's start.
    empty.headerSize = 263;
    m.instruments = {empty, OneSampleInstrument(Frames({5, 6, 7}), "next")};
    std::vector<std::uint8_t> bytes = WriteXm(m);
    // Bytes where a sampled instrument keeps its details: not read here.
    const std::size_t at = InstrumentOffset(m);
    // Fills bytes 29 to 262 of the first instrument with 0x03. Since they must be ignored, the
    // sample map, envelopes and fadeout below stay zero.
    for (std::size_t k = 29; k < 263; ++k) bytes[at + k] = 0x03;
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    const Instrument& silent = song->instruments[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(silent.name), "silent");
    EXPECT_EQ(silent.sampleCount, 0);
    // Every sample slot of an instrument without samples points at the shared emptySample, never
    // at null.
    for (const Sample* s : silent.samples) EXPECT_EQ(s, &emptySample);
    EXPECT_EQ(silent.sampleMap[0], 0);
    EXPECT_EQ(silent.volumePointCount, 0);
    EXPECT_EQ(silent.fadeout, 0);
    const Instrument& next = song->instruments[1];
    EXPECT_STREQ(reinterpret_cast<const char*>(next.name), "next");
    ASSERT_EQ(next.sampleCount, 1);
    EXPECT_EQ(next.samples[0]->length, 3u);
    EXPECT_EQ(next.samples[0]->data[2], 7);
}

TEST(XmInstruments, ShortHeaderSizeWithoutSamples) {
    XmModule m;
    XmInstrument empty;
    // 29 bytes end right after the sample-count field, so nothing is skipped and the next
    // instrument follows at once.
    empty.headerSize = 29;
    m.instruments = {empty, OneSampleInstrument(Frames({1, 2}), "after")};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    EXPECT_STREQ(reinterpret_cast<const char*>(song->instruments[1].name), "after");
    EXPECT_EQ(song->instruments[1].samples[0]->data[1], 2);
}

TEST(XmInstruments, EntriesPastTheSampleCountAreTheEmptySample) {
    XmInstrument inst;
    inst.samples = {DistinctFrames(3), DistinctFrames(4), DistinctFrames(5)};
    XmModule m;
    m.instruments = {inst};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    const Instrument& got = song->instruments[0];
    ASSERT_EQ(got.sampleCount, 3);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NE(got.samples[j], &emptySample);
        EXPECT_EQ(got.samples[j]->length, 3u + j);
    }
    // Slots 3 to 15 of the 16 sample slots are filled with emptySample.
    for (int j = 3; j < 16; ++j) EXPECT_EQ(got.samples[j], &emptySample) << j;
}

TEST(XmInstruments, SixteenSamplesLoadSeventeenFail) {
    XmInstrument inst;
    inst.samples.assign(16, DistinctFrames(2));
    XmModule m;
    m.instruments = {OneSampleInstrument(DistinctFrames(2)), inst};
    EXPECT_TRUE(Load(m));
    m.instruments[1].samples.push_back(DistinctFrames(2));
    // A 17th sample fails the whole load, not just this instrument.
    EXPECT_FALSE(Load(m));
    // The count alone decides, even with no sample header behind it.
    XmInstrument claims;
    // Claims 17 samples but writes no sample header. The load still fails on the count.
    claims.sampleCountOverride = 17;
    m.instruments = {OneSampleInstrument(DistinctFrames(2)), claims};
    EXPECT_FALSE(Load(m));
    claims.sampleCountOverride = 0xFFFF;
    m.instruments = {claims};
    EXPECT_FALSE(Load(m));
}

// pointCount is written raw. In the types, the bit worth 4 is the one cleared when a loop is
// dropped: 7 becomes 3 and 5 becomes 1.
struct EnvelopeCase {
    const char* what;
    std::int32_t pointCount;
    std::uint8_t loopStart, loopEnd, type;
    std::uint8_t expectedCount, expectedType;
};

class XmEnvelopeRules : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(XmEnvelopeRules, VolumeAndPanningAlike) {
    const EnvelopeCase& c = GetParam();
    XmEnvelope e;
    // Twelve points at x = 0, 4, …, 44, all at y 32, so the loop bounds below are the only thing
    // that differs between cases.
    for (int k = 0; k < 12; ++k) e.points.push_back({static_cast<std::uint16_t>(k * 4), 32});
    // The written count is set apart from the points, so it can claim more or fewer than exist.
    e.pointCountOverride = c.pointCount;
    e.loopStart = c.loopStart;
    e.loopEnd = c.loopEnd;
    e.type = c.type;
    XmInstrument inst = OneSampleInstrument(DistinctFrames(2));
    inst.volumeEnvelope = e;
    inst.panningEnvelope = e;
    XmModule m;
    m.instruments = {inst};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    const Instrument& got = song->instruments[0];
    EXPECT_EQ(got.volumePointCount, c.expectedCount);
    EXPECT_EQ(got.volumeType, c.expectedType);
    EXPECT_EQ(got.panningPointCount, c.expectedCount);
    EXPECT_EQ(got.panningType, c.expectedType);
    EXPECT_EQ(got.volumeLoopStart, c.loopStart) << "loop points stay as read";
}

// Fewer than 2 points clears the type but keeps the count. A count above 12 is held to 12 before
// the loop check. The loop is dropped when the end or the start is not below the count: 13 held to
// 12 makes a loop end of 12 too far.
INSTANTIATE_TEST_SUITE_P(
    Rules, XmEnvelopeRules,
    ::testing::Values(EnvelopeCase{"one point is off", 1, 0, 0, 7, 1, 0},
                      EnvelopeCase{"no points is off", 0, 0, 0, 1, 0, 0},
                      EnvelopeCase{"two points stay on", 2, 0, 1, 7, 2, 7},
                      EnvelopeCase{"twelve points", 12, 3, 11, 7, 12, 7},
                      EnvelopeCase{"too many points are held to 12", 200, 3, 11, 5, 12, 5},
                      EnvelopeCase{"loop end at the count drops the loop", 4, 1, 4, 7, 4, 3},
                      EnvelopeCase{"loop start past the count drops the loop", 4, 9, 2, 5, 4, 1},
                      EnvelopeCase{"loop past 12 after holding", 13, 2, 12, 7, 12, 3},
                      EnvelopeCase{"loop bit clear stays clear", 4, 1, 9, 3, 4, 3}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(XmInstruments, DeclaredInstrumentsMissingFromTheFileAreEmpty) {
    XmModule m;
    m.instruments = {OneSampleInstrument(DistinctFrames(3))};
    std::vector<std::uint8_t> bytes = WriteXm(m);
    // Offset 72 is the instrument-count field: 60, then the header size, song length, restart,
    // channel and pattern counts at 4 + 2 + 2 + 2 + 2 bytes. Set to 200 with one instrument
    // stored.
    Put16At(bytes, 72, 200);
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->instrumentCount, 200);
    EXPECT_EQ(song->instruments[0].sampleCount, 1);
    for (int i = 1; i < 200; ++i) {
        EXPECT_EQ(song->instruments[i].sampleCount, 0);
        EXPECT_EQ(song->instruments[i].samples[0], &emptySample);
        EXPECT_EQ(song->instruments[i].samples[15], &emptySample);
    }
    // SongDefect gives an empty string for a song the tests treat as consistent, here with 199
    // instruments made from nothing.
    EXPECT_EQ(SongDefect(song.get()), "");
}

// --- sample headers ------------------------------------------------------------

TEST(XmSampleHeader, ReadsTheSampleFields) {
    XmSample s = DistinctFrames(6);
    s.volume = 40;
    s.finetune = -16;
    s.panning = 200;
    s.relativeNote = -12;
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    EXPECT_EQ(got.volume, 40);
    EXPECT_EQ(got.finetune, -16);
    EXPECT_EQ(got.panning, 200) << "zero-extended";
    EXPECT_EQ(got.relativeNote, -12);
}

// Byte sizes are given as stored. loopBits is the loop part of the type byte. The remaining fields
// are the expected frame counts and loop type.
struct LoopCase {
    const char* what;
    bool sixteenBit;
    std::int64_t lengthBytes, loopStartBytes, loopLengthBytes;
    std::uint8_t loopBits;
    std::uint32_t length, loopStart, loopLength;
    std::uint8_t loopType;
};

class XmLoopRules : public ::testing::TestWithParam<LoopCase> {};

TEST_P(XmLoopRules, GiveFramesAndType) {
    const LoopCase& c = GetParam();
    XmSample s;
    s.sixteenBit = c.sixteenBit;
    // Writes exactly the declared number of data bytes, so no case is cut short by the end of the
    // file.
    s.rawData.assign(static_cast<std::size_t>(c.lengthBytes), 0);
    s.lengthBytesOverride = c.lengthBytes;
    s.loopStartBytesOverride = c.loopStartBytes;
    s.loopLengthBytesOverride = c.loopLengthBytes;
    s.loopBits = c.loopBits;
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.loopStart, c.loopStart);
    EXPECT_EQ(got.loopLength, c.loopLength);
    EXPECT_EQ(got.loopType, c.loopType);
    EXPECT_EQ(SongDefect(song.get()), "");
}

// 16-bit sizes halve: 1000 bytes give 500 frames. Without a loop, the loop spans the whole sample
// from 0. Bits 3 read as ping-pong. A 1-byte 16-bit loop is 0 frames and so none. Start 90 with
// length 50 on 100 frames is cut to 10. 10 + 0xFFFFFFFF would wrap in 32 bits, but gives 90. 11
// bytes give 5 frames.
INSTANTIATE_TEST_SUITE_P(
    Rules, XmLoopRules,
    ::testing::Values(
        LoopCase{"16-bit sizes halve", true, 1000, 100, 200, 1, 500, 50, 100, LoopForward},
        LoopCase{"8-bit sizes stay", false, 1000, 100, 200, 1, 1000, 100, 200, LoopForward},
        LoopCase{"no loop spans the sample", false, 300, 100, 50, 0, 300, 0, 300, LoopNone},
        LoopCase{"16-bit no loop", true, 300, 100, 50, 0, 150, 0, 150, LoopNone},
        LoopCase{"ping-pong", false, 300, 10, 20, 2, 300, 10, 20, LoopPingPong},
        LoopCase{"both bits are ping-pong", false, 300, 10, 20, 3, 300, 10, 20, LoopPingPong},
        LoopCase{"16-bit loop of one byte is no loop", true, 1000, 100, 1, 1, 500, 0, 500, LoopNone},
        LoopCase{"loop length 0 is no loop", false, 100, 30, 0, 2, 100, 0, 100, LoopNone},
        LoopCase{"loop starting at the end is dropped", false, 100, 100, 10, 1, 100, 0, 100, LoopNone},
        LoopCase{"loop starting past the end is dropped", false, 100, 5000, 10, 2, 100, 0, 100, LoopNone},
        LoopCase{"loop running past the end is cut", false, 100, 90, 50, 1, 100, 90, 10, LoopForward},
        LoopCase{"huge loop does not wrap", false, 100, 10, 0xFFFFFFFF, 2, 100, 10, 90, LoopPingPong},
        LoopCase{"odd 16-bit length drops the half frame", true, 11, 0, 11, 1, 5, 0, 5, LoopForward},
        LoopCase{"empty sample", true, 0, 0, 0, 1, 0, 0, 0, LoopNone},
        LoopCase{"empty sample with a loop", false, 0, 4, 8, 1, 0, 0, 0, LoopNone}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return "Case" + std::to_string(info.index); });

// --- sample data ---------------------------------------------------------------

TEST(XmSampleData, EightBitDeltasBecomeScaled16BitFrames) {
    XmSample s;
    // Sets the frame count to 3, while the bytes written come from rawData.
    s.frames.resize(3);
    // Deltas accumulate: 1, then 1 + 1 = 2, then 2 + (0xFE as -2) = 0. Scaled by 256, that gives
    // 256, 512 and 0.
    s.rawData = {0x01, 0x01, 0xFE};
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    ASSERT_EQ(got.length, 3u);
    EXPECT_EQ(got.bitsPerSample, 16);
    EXPECT_EQ(got.data[0], 256);
    EXPECT_EQ(got.data[1], 512);
    EXPECT_EQ(got.data[2], 0);
    // Reads eight frames past the end and expects zero, so the buffer is padded with cleared
    // frames.
    for (int k = 3; k < 11; ++k) EXPECT_EQ(got.data[k], 0) << k;
}

TEST(XmSampleData, SixteenBitDeltasWrapAt16Bits) {
    XmSample s = Frames({32767, -32768, -1, 0, 1000});
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    // Going from 32767 to -32768 needs a delta of 1 that wraps in 16 bits. The frames match the
    // written ones exactly.
    EXPECT_EQ(std::vector<std::int16_t>(got.data, got.data + 5), s.frames);
    for (int k = 5; k < 13; ++k) EXPECT_EQ(got.data[k], 0) << k;
}

TEST(XmSampleData, EightBitDeltasWrapAt8Bits) {
    XmSample s = Frames({127, -128, -1, 100}, false);
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    EXPECT_EQ(got.data[0], 127 * 256);
    EXPECT_EQ(got.data[1], -128 * 256);
    // -1 scaled by 256 is -256. The step from -128 to -1 wraps in 8 bits without harm.
    EXPECT_EQ(got.data[2], -256);
    EXPECT_EQ(got.data[3], 100 * 256);
}

TEST(XmSampleData, SixteenBitSampleReadsAllItsBytes) {
    XmSample first = DistinctFrames(500);
    first.loopBits = 1;
    first.loopStart = 50;
    first.loopLength = 100;
    XmInstrument inst;
    inst.samples = {first, Frames({11, 22, 33}, false)};
    XmModule m;
    m.instruments = {inst};
    SongPtr song = Load(m);
    ASSERT_TRUE(song);
    const Sample& a = *song->instruments[0].samples[0];
    EXPECT_EQ(a.length, 500u);
    // Frame 499 holds 100 * 500 = 50000, which wraps in 16 bits to 50000 - 65536 = -15536.
    EXPECT_EQ(a.data[499], 50000 % 65536 - 65536);
    const Sample& b = *song->instruments[0].samples[1];
    // The 8-bit sample comes right after the first sample's 1000 data bytes. This shows all of
    // them were read, loop or not.
    EXPECT_EQ(b.data[0], 11 * 256);
    EXPECT_EQ(b.data[2], 33 * 256);
}

// guardAt is the frame right after the loop end, and copyOf is the frame it must repeat.
struct GuardCase {
    const char* what;
    std::uint8_t loopBits;
    std::uint32_t loopStart, loopLength;
    std::uint32_t guardAt, copyOf;
};

class XmGuardFrame : public ::testing::TestWithParam<GuardCase> {};

TEST_P(XmGuardFrame, CopiesTheFrameInterpolationNeeds) {
    const GuardCase& c = GetParam();
    XmSample s = DistinctFrames(40);
    s.loopBits = c.loopBits;
    s.loopStart = c.loopStart;
    s.loopLength = c.loopLength;
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    const Sample& got = FirstSample(song);
    // With loop start 10 and length 20, the guard sits at 30. Forward copies frames[10] = 1100;
    // ping-pong copies frames[29] = 3000, the last frame of the loop.
    EXPECT_EQ(got.data[c.guardAt], s.frames[c.copyOf]);
    for (std::uint32_t k = 0; k < 48; ++k) {
        if (k == c.guardAt) continue;
        // Every frame except the guard is unchanged, and the padding past frame 40 stays zero.
        EXPECT_EQ(got.data[k], k < 40 ? s.frames[k] : 0) << k;
    }
}

// The last case's loop of 90 from 10 is cut to 30, so the guard lands at 40, inside the padding.
INSTANTIATE_TEST_SUITE_P(Loops, XmGuardFrame,
                         ::testing::Values(GuardCase{"forward inside", 1, 10, 20, 30, 10},
                                           GuardCase{"ping-pong inside", 2, 10, 20, 30, 29},
                                           GuardCase{"forward to the end", 1, 10, 30, 40, 10},
                                           GuardCase{"ping-pong to the end", 2, 10, 30, 40, 39},
                                           GuardCase{"forward past the end is cut", 1, 10, 90, 40, 10}),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(XmSampleData, UnloopedSampleHasNoGuardFrame) {
    XmSample s = DistinctFrames(40);
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    // Without a loop, all eight padding frames stay zero.
    for (std::uint32_t k = 40; k < 48; ++k) EXPECT_EQ(FirstSample(song).data[k], 0) << k;
}

// The callback fills each buffer with its own recognisable values and records
// every call.
struct CallbackCall {
    std::int32_t byteCount, bits, instrument, sample;
};
// Shared across tests, so each test that uses it clears it first.
std::vector<CallbackCall> callbackCalls;

void FillFromCallback(void* buffer, std::int32_t byteCount, std::int32_t bits, std::int32_t instrument,
                      std::int32_t sample) {
    callbackCalls.push_back({byteCount, bits, instrument, sample});
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Each byte is instrument * 64 + sample * 16 + k, truncated to 8 bits: instrument 0, sample 1
    // gives 16, 17, 18, 19.
    for (std::int32_t k = 0; k < byteCount; ++k) bytes[k] = static_cast<std::uint8_t>(instrument * 64 + sample * 16 + k);
}

TEST(XmSampleData, CallbackSuppliesPlainDataAndTheStoredBytesAreSkipped) {
    callbackCalls.clear();
    XmSample eight = Frames({9, 9, 9}, false);
    eight.loopBits = 1;
    eight.loopStart = 0;
    eight.loopLength = 2;
    XmInstrument first;
    first.samples = {eight, Frames({7, 7}, true)};
    XmSample later = Frames({1, 2, 3, 4}, false);
    later.volume = 33;
    later.relativeNote = 5;
    XmModule m;
    m.instruments = {first, OneSampleInstrument(later, "second")};
    SongPtr song = Load(WriteXm(m), FillFromCallback);
    ASSERT_TRUE(song);
    ASSERT_EQ(callbackCalls.size(), 3u);
    // Three 8-bit frames are asked for as 3 bytes; two 16-bit frames are asked for as 4 bytes.
    EXPECT_EQ(callbackCalls[0].byteCount, 3);
    EXPECT_EQ(callbackCalls[0].bits, 8);
    EXPECT_EQ(callbackCalls[1].byteCount, 4);
    EXPECT_EQ(callbackCalls[1].bits, 16);
    EXPECT_EQ(callbackCalls[1].sample, 1);
    // Instrument and sample numbers passed to the callback start at 0.
    EXPECT_EQ(callbackCalls[2].instrument, 1);
    EXPECT_EQ(callbackCalls[2].sample, 0);
    EXPECT_EQ(callbackCalls[2].byteCount, 4);
    // 8-bit: each byte scaled by 256, not delta-decoded; guard frame as usual.
    const Sample& a = *song->instruments[0].samples[0];
    EXPECT_EQ(a.bitsPerSample, 16);
    EXPECT_EQ(a.data[0], 0 * 256);
    // Bytes 0 and 1 are scaled as they are; as deltas, they would give 0 and 256 as well only by
    // chance at frame 1, and frame 2 would differ.
    EXPECT_EQ(a.data[1], 1 * 256);
    EXPECT_EQ(a.data[2], a.data[0]) << "forward guard frame";
    // 16-bit: the buffer as written, not delta-decoded.
    const Sample& b = *song->instruments[0].samples[1];
    // The bytes 0x10, 0x11 read as one 16-bit frame give 0x1110 on a little-endian host.
    EXPECT_EQ(static_cast<std::uint16_t>(b.data[0]), 0x1110);
    EXPECT_EQ(static_cast<std::uint16_t>(b.data[1]), 0x1312);
    // The next instrument was read from the right place.
    const Instrument& second = song->instruments[1];
    EXPECT_STREQ(reinterpret_cast<const char*>(second.name), "second");
    EXPECT_EQ(second.samples[0]->volume, 33);
    EXPECT_EQ(second.samples[0]->relativeNote, 5);
    // Instrument 1, sample 0, byte 3 is 64 + 3 = 67, scaled by 256.
    EXPECT_EQ(second.samples[0]->data[3], (64 + 3) * 256);
}

// --- damaged and hostile files -----------------------------------------------

TEST(XmDamaged, TruncatedPatternKeepsWhatIsThereAndLoads) {
    XmModule m;
    m.patterns[0].rows = 4;
    for (int r = 0; r < 4; ++r) SetCell(m.patterns[0], m.channels, r, 0, Cell(static_cast<std::uint8_t>(10 + r)));
    std::vector<std::uint8_t> bytes = WriteXm(m);
    // Cells are 2 bytes each (mask + note), then 1 byte (empty mask): row 0 and
    // row 1 survive, row 1's second channel is cut.
    bytes.resize(60 + m.headerSize + 9 + 3 + 2);
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    const PatternCell* cells = song->patterns[0].cells;
    EXPECT_EQ(cells[0].note, 10);
    EXPECT_EQ(cells[2].note, 11);
    // Row 2 and row 3 lie past the cut and stay empty, without failing the load.
    EXPECT_EQ(cells[4].note, 0);
    EXPECT_EQ(cells[6].note, 0);
}

TEST(XmDamaged, MissingHeaderBytesReadAsZero) {
    std::vector<std::uint8_t> bytes = WriteXm(XmModule{});
    bytes.resize(70);  // up to and including the channel count
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->channelCount, 2);
    // The BPM field lies past the kept bytes and so reads as zero.
    EXPECT_EQ(song->defaultBpm, 0);
    EXPECT_EQ(song->songLength, 1);
    EXPECT_EQ(song->orders[0], 0) << "the order table reads as zero";
    ASSERT_EQ(song->patternCount, 1) << "no stored pattern; order 0 names pattern 0";
    EXPECT_EQ(song->patterns[0].rowCount, 64);
    EXPECT_EQ(song->instrumentCount, 0);
}

TEST(XmDamaged, SampleDataPastTheEndIsCutToTheBytesPresent) {
    struct Case {
        bool sixteenBit;
        std::size_t bytesKept;
        std::uint32_t expectedLength;
    };
    // 51 bytes of 16-bit data give 25 frames, dropping the odd byte. 1 byte gives none. 8-bit
    // keeps every byte.
    for (Case c : {Case{true, 51, 25}, Case{true, 1, 0}, Case{false, 30, 30}, Case{false, 0, 0}}) {
        XmSample s = DistinctFrames(100);
        s.sixteenBit = c.sixteenBit;
        s.loopBits = 1;
        s.loopStart = 20;
        s.loopLength = 60;
        std::vector<std::uint8_t> bytes = WriteXm(OneInstrumentModule(s));
        // Removes the sample's whole data (100 frames, 200 bytes if 16-bit), then keeps bytesKept
        // of it.
        bytes.resize(bytes.size() - (c.sixteenBit ? 200 : 100) + c.bytesKept);
        SongPtr song = Load(bytes);
        ASSERT_TRUE(song) << c.bytesKept;
        const Sample& got = FirstSample(song);
        EXPECT_EQ(got.length, c.expectedLength) << c.bytesKept;
        EXPECT_EQ(SongDefect(song.get()), "") << c.bytesKept;
        if (c.expectedLength > 20) {
            EXPECT_EQ(got.loopType, LoopForward);
            // The loop starts at 20 and runs to the cut end: 25 frames leave a loop of 5, and 30
            // frames leave 10.
            EXPECT_EQ(got.loopLength, c.expectedLength - 20);
            EXPECT_EQ(got.data[c.expectedLength], got.data[20]) << "guard frame after the cut loop";
        } else {
            EXPECT_EQ(got.loopType, LoopNone);
        }
    }
}

TEST(XmDamaged, HugeDeclaredSampleLengthIsCutNotAllocated) {
    XmSample s = Frames({1, 2, 3, 4}, false);
    // Claims about 4 GiB while only 4 bytes follow. The length comes from the bytes present.
    s.lengthBytesOverride = 0xFFFFFFFF;
    s.loopBits = 1;
    s.loopLengthBytesOverride = 0xFFFFFFF0;
    SongPtr song = Load(OneInstrumentModule(s));
    ASSERT_TRUE(song);
    EXPECT_EQ(FirstSample(song).length, 4u);
    EXPECT_EQ(FirstSample(song).data[3], 4 * 256);
    EXPECT_EQ(SongDefect(song.get()), "");
}

TEST(XmDamaged, HugeInstrumentHeaderSizeEndsTheReadingCleanly) {
    XmModule m;
    XmInstrument inst = OneSampleInstrument(DistinctFrames(10));
    m.instruments = {inst, inst};
    std::vector<std::uint8_t> bytes = WriteXm(m);
    const std::size_t at = InstrumentOffset(m);
    // Overwrites the first instrument's 4-byte header size with 0xFFFFFFFF.
    for (int k = 0; k < 4; ++k) bytes[at + k] = 0xFF;
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].sampleCount, 1);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 0u);
    // With the reading ended, the second instrument is empty, and the first keeps its count with a
    // zero-length sample.
    EXPECT_EQ(song->instruments[1].sampleCount, 0);
    EXPECT_EQ(SongDefect(song.get()), "");
}

TEST(XmDamaged, NegativeCountsSizeNothing) {
    XmModule m;
    m.channels = 0x8000;  // -32768 as a signed 16-bit count
    m.patterns[0].writeNoData = true;
    m.instruments = {OneSampleInstrument(DistinctFrames(3))};
    std::vector<std::uint8_t> bytes = WriteXm(m);
    // 0xFFFF as a signed count is -1 instruments.
    Put16At(bytes, 72, 0xFFFF);
    SongPtr song = Load(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->channelCount, -32768);
    EXPECT_EQ(song->patterns[0].rowCount, 64);
    // The row count stays 64, but a negative channel count sizes no grid.
    EXPECT_EQ(song->patterns[0].cells, nullptr);
    EXPECT_EQ(song->instrumentCount, -1);
    EXPECT_EQ(song->instruments, nullptr);
}

TEST(XmDamaged, PatternGridsBeyond2To24CellsFail) {
    // 256 unstored patterns of 64 rows: 1024 channels is exactly 2^24 cells.
    XmModule m;
    m.patterns.clear();
    m.orders = {255};
    m.channels = 1024;
    {
        SongPtr song = Load(m);
        ASSERT_TRUE(song);
        // 64 rows * 1024 channels * 256 patterns = 16,777,216 = 2^24. One more channel goes over.
        EXPECT_EQ(song->patternCount, 256);
        // The last cell of the last pattern, index 65535, is reachable and empty.
        EXPECT_EQ(song->patterns[255].cells[64 * 1024 - 1].note, 0);
    }
    m.channels = 1025;
    EXPECT_FALSE(Load(m));
    // Stored grids count too, and all patterns together.
    m.channels = 256;
    m.orders = {0};
    XmPattern big;
    big.rows = 65535;
    big.writeNoData = true;
    m.patterns = {big};
    // 65535 rows * 256 channels = 16,776,960 cells, just under 2^24. Two such patterns exceed it.
    EXPECT_TRUE(Load(m));
    m.patterns = {big, big};
    EXPECT_FALSE(Load(m));
    m.channels = 32767;
    m.patterns = {big};
    EXPECT_FALSE(Load(m));
}

TEST(XmDamaged, FailedLoadLeavesTheStreamLayerUsable) {
    XmInstrument bad;
    bad.sampleCountOverride = 17;
    XmModule m;
    m.instruments = {OneSampleInstrument(DistinctFrames(5)), bad};
    EXPECT_FALSE(Load(m));
    // A default module loads right after a failed one.
    EXPECT_TRUE(Load(XmModule{}));
}

// SongFree reports false when given no song.
TEST(XmLifetime, FreeRefusesANullSong) { EXPECT_FALSE(SongFree(nullptr)); }

TEST(XmLifetime, LoadFailsWithoutAStream) {
    // Clears every file callback, so SongLoad has nothing to read from and returns null.
    SetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SongLoad(nullptr, nullptr), nullptr);
}

}  // namespace

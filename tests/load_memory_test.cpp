// Memory follows the file: what a module declares but does not hold (tens of
// thousands of instruments or patterns, grids of millions of empty cells) is
// not allocated, so loading any file takes at most a small multiple of its
// size plus a fixed amount of heap. The reader's bound: at most 5 bytes per
// file byte (a 5-byte cell for each byte of pattern data; less for sample
// data widened to 16 bits, sample and pattern headers), plus a fixed part:
// the one grid of up to 65,536 cells (320 KiB) kept whole where the file
// ends inside it, 256 instrument records of 440 bytes, 256 pattern records
// for the orders. Tested with room to spare: 8 x size + 512 KiB.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module/xm_reader.h"
#include "player/rows.h"
#include "support/sequencer_harness.h"
#include "support/song_sanity.h"
#include "support/xm_writer.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GUNTAVEL_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GUNTAVEL_SANITIZER_HEAP 1
#endif
#endif

#ifdef GUNTAVEL_SANITIZER_HEAP
// The sanitizer runtimes' own count of the heap in use (their allocator
// replaces the C library's, whose statistics then say nothing).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the program holds on the heap now.
std::int64_t HeapInUse() {
#ifdef GUNTAVEL_SANITIZER_HEAP
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

constexpr std::int64_t FixedAllowance = 512 << 10;
constexpr std::int64_t BytesPerFileByte = 8;

void Put16At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// 32,767 declared instruments and no byte of any: about 14 MB of records
// when every declared record was created.
std::vector<std::uint8_t> ManyMissingInstruments() {
    std::vector<std::uint8_t> bytes = WriteXm(XmModule{});
    Put16At(bytes, 72, 0x7FFF);
    return bytes;
}

// An instrument header of size 0 without samples: the next instrument starts
// at the same byte, so all 32,767 read the same 29 bytes.
std::vector<std::uint8_t> OneInstrumentReadOverAndOver() {
    XmModule m;
    const std::size_t start = WriteXm(m).size();
    XmInstrument inst;
    inst.name = "again";
    inst.headerSize = 29;
    m.instruments = {inst};
    std::vector<std::uint8_t> bytes = WriteXm(m);
    Put16At(bytes, start, 0);  // the header size, low half
    Put16At(bytes, 72, 0x7FFF);
    return bytes;
}

// 256 patterns named by the orders and none stored, 1024 channels: 2^24
// empty cells, about 80 MB of grids when each was created.
std::vector<std::uint8_t> UnstoredGrids() {
    XmModule m;
    m.patterns.clear();
    m.orders = {255};
    m.channels = 1024;
    return WriteXm(m);
}

// One stored pattern of 65,535 rows x 256 channels whose packed size is 0.
std::vector<std::uint8_t> StoredGridWithoutData() {
    XmModule m;
    m.channels = 256;
    m.patterns[0].rows = 65535;
    m.patterns[0].writeNoData = true;
    return WriteXm(m);
}

// The same grid with packed data that ends after its first cell: the file
// ends inside the pattern.
std::vector<std::uint8_t> StoredGridCutShort() {
    XmModule m;
    m.channels = 256;
    m.patterns[0].rows = 65535;
    m.patterns[0].packedOverride = {0x81, 49};
    return WriteXm(m);
}

// 65,535 stored patterns declared, none present.
std::vector<std::uint8_t> ManyMissingPatterns() {
    XmModule m;
    m.storedPatternCountOverride = 65535;
    return WriteXm(m);
}

struct HostileFile {
    const char* name;
    std::vector<std::uint8_t> (*make)();
};

class LoadMemory : public ::testing::TestWithParam<HostileFile> {};

TEST_P(LoadMemory, HeapStaysWithinTheBoundOfTheFileSize) {
    const std::vector<std::uint8_t> bytes = GetParam().make();
    const std::int64_t before = HeapInUse();
    Song* song = LoadXmBytes(bytes);
    const std::int64_t used = HeapInUse() - before;
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(SongDefect(song), "");
    const std::int64_t bound = BytesPerFileByte * static_cast<std::int64_t>(bytes.size()) + FixedAllowance;
    EXPECT_LE(used, bound) << bytes.size() << "-byte file";
    SongFree(song);
}

INSTANTIATE_TEST_SUITE_P(Hostile, LoadMemory,
                         ::testing::Values(HostileFile{"ManyMissingInstruments", ManyMissingInstruments},
                                           HostileFile{"OneInstrumentReadOverAndOver", OneInstrumentReadOverAndOver},
                                           HostileFile{"UnstoredGrids", UnstoredGrids},
                                           HostileFile{"StoredGridWithoutData", StoredGridWithoutData},
                                           HostileFile{"StoredGridCutShort", StoredGridCutShort},
                                           HostileFile{"ManyMissingPatterns", ManyMissingPatterns}),
                         [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

// The counts stay what the file declares; the records nobody can tell apart
// are shared.
TEST(LoadMemoryRecords, DeclaredCountsStayAndUnheldRecordsAreShared) {
    const std::vector<std::uint8_t> instruments = ManyMissingInstruments();
    Song* song = LoadXmBytes(instruments);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instrumentCount, 32767);
    EXPECT_EQ(&song->instruments[32766], &unreadInstrument);
    EXPECT_EQ(song->instruments[32766].samples[15], &emptySample);
    EXPECT_EQ(&InstrumentAt(song, 200), &song->instruments[200]);
    SongFree(song);

    // Every addressable record of an instrument read over and over is the same.
    const std::vector<std::uint8_t> again = OneInstrumentReadOverAndOver();
    song = LoadXmBytes(again);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(song->instruments[0].name), "again");
    EXPECT_STREQ(reinterpret_cast<const char*>(song->instruments[255].name), "again");
    EXPECT_EQ(&song->instruments[256], &unreadInstrument);
    SongFree(song);

    const std::vector<std::uint8_t> grid = StoredGridCutShort();
    song = LoadXmBytes(grid);
    ASSERT_NE(song, nullptr);
    const Pattern& pattern = song->patterns[0];
    EXPECT_EQ(pattern.rowCount, 65535);
    EXPECT_GT(pattern.unheldRows, 0);
    EXPECT_EQ(pattern.cells[0].note, 49);
    SongFree(song);
}

std::vector<std::string> sampleLoads;
void RecordSampleLoad(void* buffer, std::int32_t byteCount, std::int32_t bits, std::int32_t instrument,
                      std::int32_t sample) {
    std::memset(buffer, 0, static_cast<std::size_t>(byteCount));
    sampleLoads.push_back(std::to_string(instrument) + "." + std::to_string(sample) + ": " +
                          std::to_string(byteCount) + " bytes of " + std::to_string(bits));
}

// Instruments past the 256 a cell can name are still read in file order (the
// sample-load callback sees every sample, a 17-sample instrument still fails
// the load) but keep no record.
TEST(LoadMemoryRecords, InstrumentsPastTheAddressableAreReadNotKept) {
    XmModule m;
    m.instruments.assign(256, XmInstrument{});
    m.instruments.push_back(OneSampleInstrument(RampSample(6, 0, false), "late"));
    m.instruments.push_back(OneSampleInstrument(RampSample(10, 1, true), "later"));
    sampleLoads.clear();
    Song* song = LoadXmBytes(WriteXm(m), RecordSampleLoad);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(sampleLoads, (std::vector<std::string>{"256.0: 6 bytes of 8", "257.0: 20 bytes of 16"}));
    EXPECT_EQ(song->instrumentCount, 258);
    EXPECT_EQ(&song->instruments[257], &unreadInstrument);
    SongFree(song);

    XmInstrument tooMany;
    tooMany.sampleCountOverride = 17;
    m.instruments.push_back(tooMany);
    EXPECT_EQ(LoadXmBytes(WriteXm(m)), nullptr);
}

// A grid cut short by the end of the file plays exactly as the same grid
// stored whole: every row is visited, the rows past the file are empty.
TEST(LoadMemoryRecords, GridCutShortPlaysAsTheWholeGrid) {
    XmModule m;
    m.channels = 256;
    m.patterns[0].rows = 300;  // 76,800 cells: more than any grid kept whole regardless
    // Row 0: a note on channel 0, speed 3 on channel 1, a note on channel 3.
    std::vector<std::uint8_t>& packed = m.patterns[0].packedOverride;
    packed = {0x81, 49, 0x98, 0x0F, 0x03, 0x80, 0x81, 50};
    SequencerHarness cut(m);
    packed.resize(packed.size() + 300 * 256 - 4, 0x80);  // every later cell stored as empty
    SequencerHarness whole(m);
    ASSERT_TRUE(cut.Loaded());
    ASSERT_TRUE(whole.Loaded());
    EXPECT_GT(cut.song->patterns[0].unheldRows, 0);
    EXPECT_EQ(whole.song->patterns[0].unheldRows, 0);
    for (int tick = 0; tick < 2 * 300 * 3 + 10; ++tick) {
        cut.Tick();
        whole.Tick();
        ASSERT_EQ(cut.song->row, whole.song->row) << tick;
        ASSERT_EQ(cut.song->orderIndex, whole.song->orderIndex) << tick;
        ASSERT_EQ(cut.song->speed, whole.song->speed) << tick;
        ASSERT_EQ(cut.ChannelAt(0).note, whole.ChannelAt(0).note) << tick;
        ASSERT_EQ(cut.ChannelAt(3).note, whole.ChannelAt(3).note) << tick;
    }
}

}  // namespace

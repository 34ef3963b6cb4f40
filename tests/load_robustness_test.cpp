// Loading real modules, every truncation of a small one, and seeded random
// damage: each either loads into a sound song or fails with null, without
// touching memory it does not own (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "module/xm_reader.h"
#include "support/song_sanity.h"
#include "support/xm_writer.h"

namespace {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small module with a bit of everything the reader handles: two stored
// patterns and one the orders name beyond them, packed and unpacked cells,
// an empty instrument, 8-bit and 16-bit samples with forward and ping-pong
// loops, envelopes with sustain and loop.
XmModule SmallModule() {
    XmModule m;
    m.channels = 4;
    m.orders = {0, 1, 2, 1};
    m.patterns = {XmPattern{}, XmPattern{}};
    m.patterns[0].rows = 8;
    m.patterns[1].rows = 4;
    for (int r = 0; r < 8; ++r) {
        SetCell(m.patterns[0], 4, r, r % 4, Cell(static_cast<std::uint8_t>(40 + r), 1 + r % 3, 0x30, 0x0A, 0x0F));
    }
    SetCell(m.patterns[1], 4, 3, 3, Cell(97));
    XmInstrument lead;
    lead.name = "aeiou";
    lead.samples = {RampSample(64, 1, false), RampSample(48, 2, true)};
    for (int n = 0; n < 96; ++n) lead.sampleMap[n] = static_cast<std::uint8_t>(n % 2);
    lead.volumeEnvelope.points = {{0, 64}, {8, 40}, {16, 20}, {32, 0}};
    lead.volumeEnvelope.type = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
    lead.volumeEnvelope.sustainPoint = 1;
    lead.volumeEnvelope.loopStart = 1;
    lead.volumeEnvelope.loopEnd = 2;
    lead.panningEnvelope.points = {{0, 0}, {20, 64}};
    lead.panningEnvelope.type = EnvelopeOn;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 8;
    lead.fadeout = 300;
    XmInstrument silent;
    silent.name = "silent";
    silent.headerSize = 29;
    XmInstrument bass = OneSampleInstrument(RampSample(30, 0, false), "kcqx");
    m.instruments = {lead, silent, bass};
    return m;
}

TEST(LoadRobustness, CorpusModulesLoadSound) {
    const std::filesystem::path corpus = GUNTAVEL_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "no test modules at " << corpus;
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".xm") continue;
        const std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path());
        Song* song = LoadXmBytes(bytes);
        ASSERT_NE(song, nullptr) << entry.path();
        EXPECT_EQ(SongDefect(song), "") << entry.path();
        EXPECT_GT(song->songLength, 0) << entry.path();
        EXPECT_GT(song->instrumentCount, 0) << entry.path();
        EXPECT_TRUE(SongFree(song));
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
}

TEST(LoadRobustness, ShippedSongLoadsSound) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::filesystem::path(GUNTAVEL_SOURCE_DIR) / "data/song.xm");
    ASSERT_FALSE(bytes.empty());
    Song* song = LoadXmBytes(bytes);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(SongDefect(song), "");
    SongFree(song);
}

TEST(LoadRobustness, SmallModuleLoadsAsWritten) {
    const XmModule m = SmallModule();
    Song* song = LoadXmBytes(WriteXm(m));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(SongDefect(song), "");
    EXPECT_EQ(song->patternCount, 3);
    EXPECT_EQ(song->instruments[0].sampleCount, 2);
    EXPECT_EQ(song->instruments[0].samples[0]->loopType, LoopForward);
    EXPECT_EQ(song->instruments[0].samples[1]->loopType, LoopPingPong);
    EXPECT_EQ(song->instruments[2].samples[0]->length, 30u);
    EXPECT_EQ(song->instruments[2].samples[0]->data[29], m.instruments[2].samples[0].frames[29] * 256);
    SongFree(song);
}

// Every prefix loads once the signature is whole (missing bytes read as
// zero), and nothing shorter does.
TEST(LoadRobustness, EveryTruncationLoadsOrFailsCleanly) {
    const std::vector<std::uint8_t> full = WriteXm(SmallModule());
    for (std::size_t size = 0; size <= full.size(); ++size) {
        const std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        Song* song = LoadXmBytes(bytes);
        if (size < 17) {
            EXPECT_EQ(song, nullptr) << size;
            continue;
        }
        ASSERT_NE(song, nullptr) << size;
        EXPECT_EQ(SongDefect(song), "") << size;
        SongFree(song);
    }
}

// Deterministic damage: a few bytes changed at random, biased toward the
// headers where the counts and sizes live.
TEST(LoadRobustness, RandomByteDamageLoadsOrFailsCleanly) {
    const std::vector<std::uint8_t> original = WriteXm(SmallModule());
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<std::size_t> anywhere(17, original.size() - 1);
    std::uniform_int_distribution<std::size_t> header(17, 400);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> changes(1, 8);
    int loaded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> bytes = original;
        const int count = changes(random);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = (round % 2 == 0) ? header(random) : anywhere(random);
            const int kind = byteValue(random) % 4;
            bytes[at] = kind == 0 ? 0xFF : kind == 1 ? 0x00 : static_cast<std::uint8_t>(byteValue(random));
        }
        if (round % 5 == 0) bytes.resize(anywhere(random));
        Song* song = LoadXmBytes(bytes);
        if (song == nullptr) continue;
        ++loaded;
        ASSERT_EQ(SongDefect(song), "") << "round " << round;
        SongFree(song);
    }
    EXPECT_GT(loaded, 100) << "most damage still loads";
}

}  // namespace

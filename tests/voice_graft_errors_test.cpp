// The voice graft's refusals, and its behaviour on damaged input: both the
// singing song and the module are untrusted bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "letters/voice_graft.h"
#include "support/graft_fixtures.h"
#include "support/xm_writer.h"

namespace {

// Two channels with notes and one without; a pattern the orders do not play.
XmModule ThreeChannels() {
    XmModule m;
    m.channels = 3;
    m.orders = {0, 1};
    XmPattern first;
    first.rows = 8;
    SetCell(first, 3, 0, 0, Cell(49, 1));
    SetCell(first, 3, 2, 1, Cell(56, 2, 0x30));
    SetCell(first, 3, 4, 2, Cell(97, 1));  // key-off and instrument only
    SetCell(first, 3, 5, 2, Cell(0, 2, 0, 0x0A, 0x01));
    XmPattern second;
    second.rows = 4;
    SetCell(second, 3, 1, 1, Cell(60, 0, 0, 0x03, 0x20));
    XmPattern unplayed;
    unplayed.rows = 4;
    SetCell(unplayed, 3, 0, 2, Cell(50, 1));
    m.patterns = {first, second, unplayed};
    m.instruments = {OneSampleInstrument(RampSample(120, 1)), OneSampleInstrument(RampSample(90, 2, false))};
    return m;
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The offset of the first instrument in a module written by WriteXm.
std::size_t InstrumentsStart(const XmModule& m) {
    XmModule without = m;
    without.instruments.clear();
    return WriteXm(without).size();
}

struct Refusal {
    const char* what;
    std::vector<std::uint8_t> song;
    std::vector<std::uint8_t> module;
    std::int32_t channel;
    const char* reason;  // a part of the one-line error
};

std::vector<Refusal> Refusals() {
    const std::vector<std::uint8_t> song = TinySingingSong();
    const std::vector<std::uint8_t> good = WriteXm(ThreeChannels());
    const XmModule base = ThreeChannels();
    std::vector<Refusal> cases = {
        {"channel below 0", song, good, -1, "outside the module's 3 channels (1-3)"},
        {"channel past the last", song, good, 3, "outside the module's 3 channels"},
        {"channel with only a key-off, an instrument and an unplayed note", song, good, 2, "has no notes"},
        {"no module at all", song, {}, 0, "not an XM module"},
        {"not a module", song, std::vector<std::uint8_t>(400, 'x'), 0, "not an XM module"},
        {"header cut short", song, Cut(good, 200), 0, "header is cut short"},
        {"pattern data cut short", song, Cut(good, 60 + 276 + 9 + 3), 0, "pattern 1 runs past the end"},
        {"instrument header cut short", song, Cut(good, InstrumentsStart(base) + 100), 0,
         "instrument 1's header is cut short"},
        {"no singing song", {}, good, 0, "singing song cannot be used"},
    };
    {
        XmModule m = base;
        m.patterns[1].packedOverride = {0x81, 60, 0x80};  // 3 cells of 12
        cases.push_back({"packed cells short of the rows", song, WriteXm(m), 0,
                         "pattern 2's packed data ends before its last cell"});
    }
    {
        std::vector<std::uint8_t> bytes = good;
        PutLe32(bytes, 60 + 276, 5);
        cases.push_back({"pattern header size below 9", song, bytes, 0, "pattern 1's header"});
    }
    {
        XmModule m = base;
        m.instruments[1].sampleCountOverride = 17;
        cases.push_back({"17 samples", song, WriteXm(m), 0, "instrument 2 has more than 16 samples"});
    }
    {
        XmModule m = base;
        m.instruments[0].headerSize = 200;
        cases.push_back(
            {"instrument header too small for its samples", song, WriteXm(m), 0, "instrument 1's header size"});
    }
    {
        XmModule m = base;
        m.instruments.resize(105, OneSampleInstrument(RampSample(8, 0)));
        cases.push_back({"105 instruments", song, WriteXm(m), 0, "129, more than the 128"});
    }
    {
        XmModule m = base;
        m.channels = 40;
        for (XmPattern& p : m.patterns) p.cells.clear();
        SetCell(m.patterns[0], 40, 0, 35, Cell(49, 1));
        cases.push_back({"channel the player does not play", song, WriteXm(m), 35, "past the 32 channels"});
    }
    {
        XmModule m;
        m.channels = 32;
        XmPattern sung;
        sung.rows = 1;
        SetCell(sung, 32, 0, 0, Cell(49, 1));
        XmPattern huge;
        huge.rows = 65535;
        huge.writeNoData = true;
        m.patterns = {sung, huge, huge, huge, huge, huge, huge, huge, huge, huge};
        m.instruments = {OneSampleInstrument(RampSample(8, 0))};
        cases.push_back(
            {"more pattern cells than the loader takes", song, WriteXm(m), 0, "more cells than the player takes"});
    }
    {
        XmModule singer;
        for (int i = 0; i < 23; ++i) singer.instruments.push_back(OneSampleInstrument(RampSample(16, 1)));
        cases.push_back(
            {"singing song of 23 instruments", WriteXm(singer), good, 0, "does not hold 24 complete instruments"});
        singer.instruments.push_back(OneSampleInstrument(RampSample(16, 1)));
        singer.instruments[4].samples[0].rawData = std::vector<std::uint8_t>(31, 1);
        singer.instruments[4].samples[0].lengthBytesOverride = 31;
        cases.push_back(
            {"singing song with odd 16-bit data", WriteXm(singer), good, 0, "instrument 5 stores 16-bit data"});
    }
    return cases;
}

TEST(VoiceGraftErrors, EachRefusalIsOneLineAndLeavesNoOutput) {
    for (const Refusal& c : Refusals()) {
        std::vector<std::uint8_t> out(10, 0xAA);
        std::string error;
        EXPECT_FALSE(GraftVoice(c.song, c.module, c.channel, out, error)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
}

// Checks one graft of possibly damaged bytes: a refusal leaves nothing and
// says why on one line; a result always loads and holds the declared
// instruments behind the voice. With `sameInstruments` (patterns undamaged,
// so the loader finds the module's instruments where the format puts them)
// the module's instruments are exactly as the loader reads them from the
// module itself.
void CheckGraftOf(const std::vector<std::uint8_t>& song, const std::vector<std::uint8_t>& module, bool sameInstruments,
                  const std::string& what) {
    std::vector<std::uint8_t> out;
    std::string error;
    if (!GraftVoice(song, module, 0, out, error)) {
        EXPECT_TRUE(out.empty()) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_EQ(error.find('\n'), std::string::npos) << what;
        return;
    }
    LoadedSong result(out);
    ASSERT_NE(result.song, nullptr) << what;
    const std::uint16_t declared = static_cast<std::uint16_t>(module[72] | (module[73] << 8));
    ASSERT_EQ(result.song->instrumentCount, declared + 24) << what;
    LoadedSong original(module);
    if (!sameInstruments || original.song == nullptr) return;
    for (std::int32_t i = 0; i < original.song->instrumentCount; ++i) {
        ASSERT_EQ(InstrumentDifference(result.song->instruments[24 + i], original.song->instruments[i]), "")
            << what << ", instrument " << i + 1;
    }
}

// A module cut anywhere: refused where a header or a pattern is cut, grafted
// where only sample data or whole instruments are missing (the loader plays
// those as far as they go, and so does the result).
TEST(VoiceGraftErrors, ModulesCutAnywhere) {
    const std::vector<std::uint8_t> song = TinySingingSong();
    const XmModule m = ThreeChannels();
    const std::vector<std::uint8_t> module = WriteXm(m);
    for (std::size_t size = 0; size <= module.size(); ++size) {
        CheckGraftOf(song, Cut(module, size), true, "cut at " + std::to_string(size));
    }
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(GraftVoice(song, Cut(module, module.size() - 1), 0, out, error)) << "cut in the last sample: " << error;
    EXPECT_TRUE(GraftVoice(song, Cut(module, InstrumentsStart(m)), 0, out, error)) << "no instrument stored: " << error;
}

// Random damage to either input, with a fixed seed. The loader reads the
// module's instruments as the graft does only while the patterns before
// them are intact.
TEST(VoiceGraftErrors, DamagedBytesNeverReadPastTheEnd) {
    const std::vector<std::uint8_t> song = TinySingingSong();
    const XmModule m = ThreeChannels();
    const std::vector<std::uint8_t> module = WriteXm(m);
    const std::size_t instruments = InstrumentsStart(m);
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> damagedModule = module;
        std::vector<std::uint8_t> damagedSong = song;
        const bool inSong = round % 4 == 3;
        std::vector<std::uint8_t>& target = inSong ? damagedSong : damagedModule;
        bool patternsIntact = true;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Most damage lands in the headers and patterns, where the sizes are.
            const std::size_t span = random() % 2 == 0 ? std::min<std::size_t>(target.size(), 700) : target.size();
            const std::size_t at = random() % span;
            target[at] = static_cast<std::uint8_t>(random());
            if (!inSong && at >= 60 && at < instruments) patternsIntact = false;
        }
        CheckGraftOf(damagedSong, damagedModule, patternsIntact, "round " + std::to_string(round));
    }
}

}  // namespace

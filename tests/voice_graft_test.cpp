// Giving a module a voice: the result is read back with the program's own
// loader and played with its own sequencer and renderer.
#include "letters/voice_graft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/offline_render.h"
#include "player/letter_track.h"
#include "support/graft_fixtures.h"
#include "support/sequencer_harness.h"
#include "support/xm_writer.h"

namespace {

constexpr std::uint8_t KeyOff = 97;
constexpr std::uint8_t LoadedKeyOff = 255;
constexpr std::uint8_t Melody = 24;

std::vector<std::uint8_t> Graft(std::span<const std::uint8_t> song, const std::vector<std::uint8_t>& module,
                                std::int32_t channel) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(GraftVoice(song, module, channel, out, error)) << error;
    return out;
}

// Three channels, the middle one the melody; Amiga table, its own speed,
// tempo, order list and restart position; two instruments with envelopes,
// one 8-bit.
XmModule SmallTune() {
    XmModule m;
    m.channels = 3;
    m.flags = 0;
    m.speed = 5;
    m.bpm = 140;
    m.orders = {0, 1, 0};
    m.restartPosition = 1;
    XmPattern first;
    first.rows = 16;
    const std::uint8_t melody[] = {49, 52, 56, 61};
    for (std::int32_t k = 0; k < 4; ++k) {
        SetCell(first, 3, 4 * k, 0, Cell(static_cast<std::uint8_t>(37 + k), 1, 0x30, 0x0A, 0x02));
        SetCell(first, 3, 4 * k, 1, Cell(melody[k], 2));
        SetCell(first, 3, 4 * k + 2, 2, Cell(static_cast<std::uint8_t>(61 + k), 2, 0, 0x00, 0x37));
    }
    SetCell(first, 3, 15, 2, Cell(0, 0, 0, 0x0D, 0));
    XmPattern second;
    second.rows = 8;
    SetCell(second, 3, 0, 1, Cell(59, 1, 0, 0x0F, 4));
    SetCell(second, 3, 4, 1, Cell(KeyOff));
    m.patterns = {first, second};
    XmInstrument lead = OneSampleInstrument(RampSample(300, 1), "lead");
    lead.volumeEnvelope.points = {{0, 64}, {10, 32}, {40, 0}};
    lead.volumeEnvelope.type = 3;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 9;
    lead.fadeout = 300;
    XmInstrument pluck = OneSampleInstrument(RampSample(180, 2, false), "pluck");
    pluck.samples[0].relativeNote = -12;
    m.instruments = {lead, pluck};
    return m;
}

TEST(VoiceGraft, VoiceInstrumentsComeFirstAndTheModuleKeepsItsOwnParts) {
    const std::vector<std::uint8_t> module = WriteXm(SmallTune());
    LoadedSong result(Graft(StoredSingingSong(), module, 1));
    LoadedSong singer(StoredSingingSong());
    LoadedSong original(module);
    ASSERT_NE(result.song, nullptr);
    ASSERT_NE(singer.song, nullptr);
    ASSERT_NE(original.song, nullptr);

    ASSERT_EQ(result.song->instrumentCount, 26);
    for (std::int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(InstrumentDifference(result.song->instruments[i], singer.song->instruments[i]), "")
            << "instrument " << i + 1;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(result.song->instruments[23].name), "melodi");
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(InstrumentDifference(result.song->instruments[24 + i], original.song->instruments[i]), "")
            << "module instrument " << i + 1;
    }

    const Song& a = *result.song;
    const Song& b = *original.song;
    EXPECT_EQ(a.songLength, b.songLength);
    EXPECT_EQ(a.restartPosition, b.restartPosition);
    EXPECT_EQ(a.channelCount, b.channelCount);
    EXPECT_EQ(a.patternCount, b.patternCount);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.defaultSpeed, b.defaultSpeed);
    EXPECT_EQ(a.defaultBpm, b.defaultBpm);
    EXPECT_EQ(std::memcmp(a.orders, b.orders, sizeof a.orders), 0);
    // The module name and the tracker's name stay too.
    EXPECT_EQ(std::memcmp(result.bytes.data(), module.data(), 60), 0);
}

struct CellCase {
    const char* what;
    PatternCell in;
    PatternCell expected;  // as the loader gives it back
};

// The module has 2 instruments; its voice channel sits around A-3, so no shift.
const CellCase VoiceCases[] = {
    {"note with an instrument", {44, 2, 0, 0, 0}, {44, Melody, 0, 0, 0}},
    {"note without an instrument starts the melody", {46, 0, 0, 0, 0}, {46, Melody, 0, 0, 0}},
    {"volume column and effect stay", {45, 1, 0x20, 0x04, 0x37}, {45, Melody, 0x20, 0x04, 0x37}},
    {"instrument-only cell", {0, 2, 0, 0, 0}, {0, Melody, 0, 0, 0}},
    {"tone portamento target keeps no instrument", {48, 0, 0, 0x03, 0x10}, {48, 0, 0, 0x03, 0x10}},
    {"portamento with volume slide likewise", {43, 0, 0, 0x05, 0x02}, {43, 0, 0, 0x05, 0x02}},
    {"volume-column portamento likewise", {45, 0, 0xF3, 0, 0}, {45, 0, 0xF3, 0, 0}},
    {"portamento naming an instrument names the melody", {48, 1, 0, 0x03, 0x10}, {48, Melody, 0, 0x03, 0x10}},
    {"key-off alone", {KeyOff, 0, 0, 0, 0}, {LoadedKeyOff, 0, 0, 0, 0}},
    {"key-off with an instrument", {KeyOff, 1, 0, 0, 0}, {LoadedKeyOff, Melody, 0, 0, 0}},
    {"instrument the module lacks", {43, 9, 0, 0, 0}, {43, Melody, 0, 0, 0}},
    {"instrument byte past 128", {42, 200, 0, 0, 0}, {42, Melody, 0, 0, 0}},
    {"effect-only cell", {0, 0, 0x30, 0x0A, 0x02}, {0, 0, 0x30, 0x0A, 0x02}},
};

const CellCase OtherCases[] = {
    {"instrument 1", {49, 1, 0x40, 0x01, 0x20}, {49, 25, 0x40, 0x01, 0x20}},
    {"instrument 2", {0, 2, 0, 0, 0}, {0, 26, 0, 0, 0}},
    {"instrument the module lacks plays nothing still", {49, 3, 0, 0, 0}, {49, 27, 0, 0, 0}},
    {"a high missing number is held to 128", {49, 110, 0, 0, 0}, {49, 128, 0, 0, 0}},
    {"byte past 128 is no instrument", {49, 200, 0, 0, 0}, {49, 0, 0, 0, 0}},
    {"note without instrument", {50, 0, 0, 0, 0}, {50, 0, 0, 0, 0}},
    {"key-off", {KeyOff, 0, 0, 0x14, 0x03}, {LoadedKeyOff, 0, 0, 0x14, 0x03}},
};

void ExpectCell(const PatternCell& got, const CellCase& c, const char* channel) {
    EXPECT_EQ(got.note, c.expected.note) << channel << ": " << c.what;
    EXPECT_EQ(got.instrument, c.expected.instrument) << channel << ": " << c.what;
    EXPECT_EQ(got.volume, c.expected.volume) << channel << ": " << c.what;
    EXPECT_EQ(got.effect, c.expected.effect) << channel << ": " << c.what;
    EXPECT_EQ(got.parameter, c.expected.parameter) << channel << ": " << c.what;
}

// Every case sits in a row of its own, on the voice channel (1) and on the
// channels around it, in a pattern the orders play and one they do not.
TEST(VoiceGraft, EveryCellIsRenumberedAndTheVoiceChannelNamesTheMelody) {
    XmModule m;
    m.channels = 3;
    m.orders = {0};
    XmPattern pattern;
    const std::int32_t rows = static_cast<std::int32_t>(std::max(std::size(VoiceCases), std::size(OtherCases)));
    pattern.rows = rows;
    for (std::int32_t r = 0; r < rows; ++r) {
        if (r < static_cast<std::int32_t>(std::size(VoiceCases))) SetCell(pattern, 3, r, 1, VoiceCases[r].in);
        if (r < static_cast<std::int32_t>(std::size(OtherCases))) {
            SetCell(pattern, 3, r, 0, OtherCases[r].in);
            SetCell(pattern, 3, r, 2, OtherCases[r].in);
        }
    }
    m.patterns = {pattern, pattern};
    m.instruments = {OneSampleInstrument(RampSample(64, 1)), OneSampleInstrument(RampSample(64, 1))};
    LoadedSong result(Graft(StoredSingingSong(), WriteXm(m), 1));
    ASSERT_NE(result.song, nullptr);
    for (std::int32_t p = 0; p < 2; ++p) {
        for (std::size_t r = 0; r < std::size(VoiceCases); ++r) {
            ExpectCell(result.CellAt(p, r, 1), VoiceCases[r], "voice");
        }
        for (std::size_t r = 0; r < std::size(OtherCases); ++r) {
            ExpectCell(result.CellAt(p, r, 0), OtherCases[r], "channel 0");
            ExpectCell(result.CellAt(p, r, 2), OtherCases[r], "channel 2");
        }
    }
}

// With 104 instruments of its own the result holds 128, and no number is
// left that names nothing: a reference past them is dropped.
TEST(VoiceGraft, AFullResultDropsReferencesToMissingInstruments) {
    XmModule m;
    m.orders = {0};
    XmPattern pattern;
    pattern.rows = 2;
    SetCell(pattern, 2, 0, 0, Cell(49, 104));
    SetCell(pattern, 2, 1, 0, Cell(49, 105));
    SetCell(pattern, 2, 0, 1, Cell(49, 1));
    m.patterns = {pattern};
    for (int i = 0; i < 104; ++i) {
        XmInstrument empty;
        empty.headerSize = 29;
        m.instruments.push_back(empty);
    }
    LoadedSong result(Graft(StoredSingingSong(), WriteXm(m), 1));
    ASSERT_NE(result.song, nullptr);
    EXPECT_EQ(result.song->instrumentCount, 128);
    EXPECT_EQ(result.CellAt(0, 0, 0).instrument, 128);
    EXPECT_EQ(result.CellAt(0, 1, 0).instrument, 0);
}

struct RegisterCase {
    const char* what;
    std::vector<std::uint8_t> orders;
    std::vector<std::vector<std::uint8_t>> notes;  // per pattern, one a row
    std::vector<std::vector<std::uint8_t>> expected;
};

// The voice moves by whole octaves until the median of the notes it plays
// (counted each time an order plays them) lies nearest A-3 (46).
const RegisterCase RegisterCases[] = {
    {"already in the register", {0}, {{44, 46, 48}}, {{44, 46, 48}}},
    {"two octaves up", {0}, {{21, 25, 28}}, {{45, 49, 52}}},
    {"two octaves down", {0}, {{70, 74, 77}}, {{46, 50, 53}}},
    {"half an octave below A-3 stays", {0}, {{40}}, {{40}}},
    {"half an octave above A-3 stays", {0}, {{52}}, {{52}}},
    {"a note past B-7 stays an octave lower", {0}, {{10, 10, 10, 96}}, {{46, 46, 46, 96}}},
    {"a note below C-0 stays an octave higher", {0}, {{78, 80, 82, 1, 3}}, {{42, 44, 46, 1, 3}}},
    {"an unplayed pattern does not count but moves too", {0}, {{46, 47}, {10, 20, 30}}, {{46, 47}, {10, 20, 30}}},
    {"a pattern played three times counts three times", {0, 0, 0, 1}, {{22}, {46, 47}}, {{46}, {70, 71}}},
};

TEST(VoiceGraft, TheVoiceChannelMovesByOctavesIntoTheVoicesRegister) {
    for (const RegisterCase& c : RegisterCases) {
        XmModule m;
        m.orders = c.orders;
        m.patterns.clear();
        for (const std::vector<std::uint8_t>& notes : c.notes) {
            XmPattern pattern;
            pattern.rows = static_cast<std::int32_t>(notes.size());
            for (std::size_t r = 0; r < notes.size(); ++r) {
                SetCell(pattern, 2, static_cast<std::int32_t>(r), 0, Cell(notes[r], 1));
                SetCell(pattern, 2, static_cast<std::int32_t>(r), 1, Cell(notes[r], 1));
            }
            m.patterns.push_back(pattern);
        }
        m.instruments = {OneSampleInstrument(RampSample(64, 1))};
        LoadedSong result(Graft(StoredSingingSong(), WriteXm(m), 0));
        ASSERT_NE(result.song, nullptr) << c.what;
        for (std::size_t p = 0; p < c.expected.size(); ++p) {
            for (std::size_t r = 0; r < c.expected[p].size(); ++r) {
                EXPECT_EQ(result.CellAt(p, r, 0).note, c.expected[p][r]) << c.what << ", pattern " << p << " row " << r;
                EXPECT_EQ(result.CellAt(p, r, 1).note, c.notes[p][r]) << c.what << ": the other channel moved";
            }
        }
    }
}

std::vector<std::int16_t> Render(const std::vector<std::uint8_t>& module, std::int64_t frames) {
    PrepareLetterText({});
    LoadedSong loaded(module);
    std::vector<std::int16_t> samples;
    if (loaded.song != nullptr) RenderOffline(loaded.song, frames, samples);
    return samples;
}

// A tune whose voice channel (1) holds the notes at volume 0 and the song's
// speed change and pattern break: with no text, the graft renders the very
// bytes the tune does. Each other channel keeps to one instrument, since the
// player lets a sounding channel change only onto instruments from 25 on.
TEST(VoiceGraft, WithNoTextTheOtherChannelsSoundAsInTheModule) {
    XmModule m = SmallTune();
    for (XmPattern& pattern : m.patterns) {
        for (std::size_t k = 1; k < pattern.cells.size(); k += 3) {
            if (pattern.cells[k].note != 0 && pattern.cells[k].note != KeyOff) pattern.cells[k].volume = 0x10;
        }
    }
    SetCell(m.patterns[0], 3, 6, 1, Cell(0, 0, 0, 0x0F, 3));
    SetCell(m.patterns[1], 3, 7, 1, Cell(0, 0, 0, 0x0D, 4));
    SetCell(m.patterns[1], 3, 0, 0, Cell(40, 1, 0, 0x01, 0x08));
    const std::vector<std::uint8_t> module = WriteXm(m);
    const std::int64_t frames = 44100 * 6;
    const std::vector<std::int16_t> original = Render(module, frames);
    const std::vector<std::int16_t> grafted = Render(Graft(StoredSingingSong(), module, 1), frames);
    ASSERT_EQ(original.size(), static_cast<std::size_t>(2 * frames));
    EXPECT_TRUE(grafted == original);
    EXPECT_GT(std::count_if(original.begin(), original.end(), [](std::int16_t s) { return s != 0; }), frames / 2);
}

// What a channel's voice does: which sample data it plays (by a digest of
// its frames), where, how fast and how loud. A silent voice is all zero.
struct VoiceState {
    std::uint64_t sample;
    std::int64_t position, step;
    std::int32_t volume, panning, left, right;
    bool operator==(const VoiceState&) const = default;
};

std::uint64_t SampleDigest(const Sample* sample) {
    std::uint64_t hash = 1469598103934665603ull ^ sample->length;
    for (std::uint32_t k = 0; k < sample->length; ++k) {
        hash = (hash ^ static_cast<std::uint16_t>(sample->data[k])) * 1099511628211ull;
    }
    return hash;
}

// The player lets a sounding channel change only onto instruments from 25
// on (lower numbers belong to the voice), and the corpus modules change
// instruments on sounding channels. What they should sound like once the
// graft moves their instruments there is the module as loaded, with 24 empty
// instruments put in front in memory and every cell's number moved by 24.
void MoveInstrumentsBehindTheVoice(Song* song) {
    const std::int32_t count = song->instrumentCount;
    auto* moved = static_cast<Instrument*>(std::calloc(static_cast<std::size_t>(count) + 24, sizeof(Instrument)));
    for (std::int32_t i = 0; i < 24; ++i) {
        std::fill(std::begin(moved[i].samples), std::end(moved[i].samples), &emptySample);
    }
    for (std::int32_t i = 0; i < count; ++i) moved[24 + i] = song->instruments[i];
    std::free(song->instruments.records);
    song->instruments = moved;
    song->instrumentCount = static_cast<std::int16_t>(count + 24);
    for (std::int32_t p = 0; p < song->patternCount; ++p) {
        Pattern& pattern = song->patterns[p];
        for (std::int64_t k = 0; k < std::int64_t{pattern.rowCount} * song->channelCount; ++k) {
            if (pattern.cells[k].instrument != 0) {
                pattern.cells[k].instrument = static_cast<std::uint8_t>(pattern.cells[k].instrument + 24);
            }
        }
    }
}

// Per tick, the voice of every channel, then the song's position and tempo.
std::vector<std::vector<VoiceState>> VoiceStates(const std::vector<std::uint8_t>& module, int ticks,
                                                 bool moveInstruments) {
    PrepareLetterText({});
    SequencerHarness harness(module);
    std::vector<std::vector<VoiceState>> states;
    std::map<const Sample*, std::uint64_t> digests;
    if (!harness.Loaded()) return states;
    if (moveInstruments) {
        MoveInstrumentsBehindTheVoice(harness.song);
        harness.Restart();
    }
    for (int t = 0; t < ticks; ++t) {
        harness.Tick();
        std::vector<VoiceState> tick;
        for (int j = 0; j < harness.song->channelCount && j < ChannelSlots; ++j) {
            const Voice& v = harness.VoiceOf(j);
            if (v.sample == nullptr) {
                tick.push_back(VoiceState{});
                continue;
            }
            if (!digests.contains(v.sample)) digests[v.sample] = SampleDigest(v.sample);
            tick.push_back({digests[v.sample], (std::int64_t{v.positionInt} << 32) | v.positionFrac,
                            (std::int64_t{v.stepInt} << 32) | v.stepFrac, v.volume, v.panning, v.leftTarget,
                            v.rightTarget});
        }
        const Song& song = *harness.song;
        tick.push_back({0, song.orderIndex, song.row, song.speed, song.bpm, song.globalVolume, 0});
        states.push_back(tick);
    }
    return states;
}

// Every channel but the voice plays the same sample data the same way, tick
// by tick, and the song takes the same course (its speed and jump effects
// stay wherever they are).
TEST(VoiceGraft, CorpusModulesKeepTheirOtherChannelsAndTheirCourse) {
    for (const auto& [name, voice] : {std::pair<const char*, int>{"drozerix_-_bit_loader.xm", 0},
                                      {"drozerix_-_crush.xm", 3},
                                      {"drozerix_-_dream_candy.xm", 5}}) {
        const std::vector<std::uint8_t> module = ReadTestFile(std::string(GUNTAVEL_CORPUS_DIR) + "/" + name);
        const int ticks = 4000;
        const auto original = VoiceStates(module, ticks, true);
        const auto grafted = VoiceStates(Graft(StoredSingingSong(), module, voice), ticks, false);
        ASSERT_EQ(original.size(), static_cast<std::size_t>(ticks)) << name;
        ASSERT_EQ(grafted.size(), original.size()) << name;
        for (int t = 0; t < ticks; ++t) {
            for (std::size_t j = 0; j < original[t].size(); ++j) {
                if (static_cast<int>(j) == voice) continue;
                ASSERT_TRUE(grafted[t][j] == original[t][j]) << name << ": tick " << t << ", channel " << j;
            }
        }
    }
}

std::vector<std::int16_t> RenderWithText(const std::vector<std::uint8_t>& module, std::span<const std::uint8_t> text,
                                         std::int64_t frames) {
    PrepareLetterText(text);
    LoadedSong loaded(module);
    std::vector<std::int16_t> samples;
    if (loaded.song != nullptr) RenderOffline(loaded.song, frames, samples);
    PrepareLetterText({});
    return samples;
}

// The whole way a user takes: graft a corpus module, write the file, read it
// back and play it with a text. The text changes what the voice sings, and
// the written module plays the same bytes as the one in memory.
TEST(VoiceGraft, ACorpusModuleGraftsWritesReloadsAndSings) {
    const std::vector<std::uint8_t> module =
        ReadTestFile(std::string(GUNTAVEL_CORPUS_DIR) + "/drozerix_-_bit_loader.xm");
    const std::vector<std::uint8_t> grafted = Graft(StoredSingingSong(), module, 0);
    ASSERT_FALSE(grafted.empty());
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("guntavel_graft_" + std::to_string(std::random_device{}()) + ".xm");
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(grafted.data()), static_cast<std::streamsize>(grafted.size()));
    }
    const std::vector<std::uint8_t> reread = ReadTestFile(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(reread, grafted);

    const std::string words = "lalalaaaooooeeeeiiiimmmmnnnnaaaassss";
    const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(words.data()), words.size());
    const std::int64_t frames = 44100 * 8;
    const std::vector<std::int16_t> sung = RenderWithText(reread, text, frames);
    const std::vector<std::int16_t> plain = RenderWithText(reread, {}, frames);
    ASSERT_EQ(sung.size(), static_cast<std::size_t>(2 * frames));
    EXPECT_GT(std::count_if(sung.begin(), sung.end(), [](std::int16_t s) { return s != 0; }), frames);
    EXPECT_FALSE(sung == plain) << "the letters never reached the voice";
    EXPECT_TRUE(RenderWithText(grafted, text, frames) == sung);
}

}  // namespace

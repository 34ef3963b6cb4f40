// The command line, the WAV writer and the status line.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/input_file.h"
#include "app/status_line.h"
#include "app/wav_writer.h"
#include "player/letter_track.h"

namespace {

// Takes the vector by value so each case's braced list can be passed straight in. The first
// element is parsed as an option too, as the {"extra"} error case shows.
CliOptions Parse(std::vector<const char*> arguments) { return ParseCommandLine(arguments); }

// One accepted command line and the options it must yield; frames holds RenderOnePass wherever
// --seconds is not given.
struct ParseCase {
    std::vector<const char*> arguments;
    CliAction action;
    std::string song;
    std::string text;
    std::string render;
    std::int64_t frames;
    bool status;
};

TEST(CommandLine, AcceptedArgumentVectors) {
    // d is shorthand for that default. The cases take options in either order and in both the
    // "--opt value" and "--opt=value" forms. A repeated --song keeps the last value. "-h" ends as
    // Help before "--bogus" is reached, while the error case "--foo --help" fails on --foo, so the
    // first of the two wins. One second is 44100 frames and 2.5 s is 110250.
    const std::int64_t d = RenderOnePass;
    const ParseCase cases[] = {
        {{}, CliAction::Play, "", "", "", d, false},
        {{"--song", "a.xm"}, CliAction::Play, "a.xm", "", "", d, false},
        {{"--song=a.xm", "--text", "t.txt"}, CliAction::Play, "a.xm", "t.txt", "", d, false},
        {{"--text", "t.txt", "--status"}, CliAction::Play, "", "t.txt", "", d, true},
        {{"--render", "o.wav"}, CliAction::Render, "", "", "o.wav", RenderOnePass, false},
        {{"--render", "-", "--seconds", "1"}, CliAction::Render, "", "", "-", 44100, false},
        {{"--seconds", "2.5", "--render", "o.wav"}, CliAction::Render, "", "", "o.wav", 110250, false},
        {{"--render=o.wav", "--seconds=0"}, CliAction::Render, "", "", "o.wav", 0, false},
        {{"--song", "b.xm", "--render", "o.wav", "--seconds", "1"}, CliAction::Render, "b.xm", "", "o.wav", 44100,
         false},
        {{"--song", "a.xm", "--song", "b.xm"}, CliAction::Play, "b.xm", "", "", d, false},  // the last one counts
        {{"--song", "-"}, CliAction::Play, "-", "", "", d, false},
        {{"--help"}, CliAction::Help, "", "", "", d, false},
        {{"-h", "--bogus"}, CliAction::Help, "", "", "", d, false},
        {{"--version"}, CliAction::Version, "", "", "", d, false},
    };
    // line gathers the arguments for failure messages only. reportFailures must be false only for
    // the empty vector.
    for (const ParseCase& c : cases) {
        std::string line;
        for (const char* a : c.arguments) line += std::string(a) + " ";
        const CliOptions o = Parse(c.arguments);
        EXPECT_EQ(o.action, c.action) << line << o.error;
        EXPECT_EQ(o.songPath, c.song) << line;
        EXPECT_EQ(o.textPath, c.text) << line;
        EXPECT_EQ(o.renderPath, c.render) << line;
        EXPECT_EQ(o.renderFrames, c.frames) << line;
        EXPECT_EQ(o.status, c.status) << line;
        EXPECT_EQ(o.reportFailures, !c.arguments.empty()) << line;
    }
}

// One refused command line and the exact message it must produce.
struct ErrorCase {
    std::vector<const char*> arguments;
    std::string error;
};

// Every case must end as CliAction::Error with exactly this message and ExitUsageError. The
// messages quote the offending text as typed: "--text=" counts as a missing value, and --solo
// takes one number where --mute takes a comma list with no empty items or blanks.
TEST(CommandLine, UsageErrorsNameTheProblemAndExitWith2) {
    const ErrorCase cases[] = {
        {{"--foo"}, "unknown option --foo"},
        {{"--song", "a.xm", "-x"}, "unknown option -x"},
        {{"--songs=a.xm"}, "unknown option --songs=a.xm"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--song"}, "option --song needs a value"},
        {{"--text="}, "option --text needs a value"},
        {{"--render"}, "option --render needs a value"},
        {{"--seconds", "5"}, "--seconds needs --render"},
        {{"--render", "o.wav", "--status"}, "--status cannot be used with --render"},
        {{"--render", "o.wav", "--seconds", "-1"}, "--seconds: '-1' is not a number of seconds (like 60 or 2.5)"},
        {{"--render", "o.wav", "--seconds", "1e3"}, "--seconds: '1e3' is not a number of seconds (like 60 or 2.5)"},
        {{"--render", "o.wav", "--seconds", "99999"},
         "--seconds: '99999' is longer than a WAV file can hold (24347 s at most)"},
        {{"--foo", "--help"}, "unknown option --foo"},
        {{"--solo", "0"}, "--solo: '0' is not a channel number (1 to 32)"},
        {{"--solo", "33"}, "--solo: '33' is not a channel number (1 to 32)"},
        {{"--solo", "1,2"}, "--solo: '1,2' is not a channel number (1 to 32)"},
        {{"--solo", "1", "--solo", "2"}, "--solo can be given only once"},
        {{"--mute", "2,"}, "--mute: '2,' is not a list of channel numbers (1 to 32, like 2 or 2,5,7)"},
        {{"--mute", ",2"}, "--mute: ',2' is not a list of channel numbers (1 to 32, like 2 or 2,5,7)"},
        {{"--mute", "-1"}, "--mute: '-1' is not a list of channel numbers (1 to 32, like 2 or 2,5,7)"},
        {{"--mute", "1 2"}, "--mute: '1 2' is not a list of channel numbers (1 to 32, like 2 or 2,5,7)"},
        {{"--mute="}, "option --mute needs a value"},
        {{"--solo", "1", "--mute", "2"}, "--solo and --mute cannot be used together"},
    };
    for (const ErrorCase& c : cases) {
        const CliOptions o = Parse(c.arguments);
        EXPECT_EQ(o.action, CliAction::Error) << c.error;
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.exitCode, ExitUsageError) << c.error;
    }
}

// Channels are numbered from 1 on the command line and from 0 in the mask.
TEST(CommandLine, SoloAndMuteChooseTheHeardChannels) {
    // heard has bit n-1 set for each channel n still played. highest is the largest channel named,
    // 0 when none is named.
    struct ChannelCase {
        std::vector<const char*> arguments;
        std::uint32_t heard;
        int highest;
    };
    // Trace: muting 2,10,3 and then 2 again clears bits 1, 9 and 2, which is ~0x206, so a
    // duplicate does no harm. "07" reads as channel 7, which is bit 6, ~0x40.
    const ChannelCase cases[] = {
        {{}, 0xFFFFFFFFu, 0},
        {{"--solo", "1"}, 0x1u, 1},
        {{"--solo=32", "--render", "o.wav"}, 0x80000000u, 32},
        {{"--mute", "1"}, 0xFFFFFFFEu, 1},
        {{"--mute", "2,10,3", "--mute", "2"}, ~0x206u, 10},
        {{"--mute", "07"}, ~0x40u, 7},
    };
    for (const ChannelCase& c : cases) {
        const CliOptions o = Parse(c.arguments);
        ASSERT_NE(o.action, CliAction::Error) << o.error;
        EXPECT_EQ(HeardChannelMask(o), c.heard) << o.soloChannel;
        EXPECT_EQ(HighestNamedChannel(o), c.highest);
    }
}

// floor(S x 44100) from the decimal digits as written, not from a double.
TEST(CommandLine, SecondsBecomeExactFrameCounts) {
    // Each count is the floor of the product. "0.0000227" gives 1.001 and so 1, while "0.0000226"
    // gives 0.997 and so 0. "0.3" must give 13230, though the exact product of its nearest double
    // lies just under 13230.
    const std::pair<const char*, std::int64_t> good[] = {
        {"0", 0},           {"60", 2646000},     {"2.5", 110250},   {".5", 22050},
        {"5.", 220500},     {"0.3", 13230},      {"1.1", 48510},    {"0.00002", 0},
        {"0.0000227", 1},   {"0.0000226", 0},    {"0.1", 4410},     {"24347.9", 1073742390},
        {"1.23456789012345", 54444}};
    for (const auto& [text, frames] : good) {
        std::int64_t parsed = -1;
        EXPECT_TRUE(ParseSecondsAsFrames(text, parsed)) << text;
        EXPECT_EQ(parsed, frames) << text;
    }
    // Signs, exponents, commas, blanks, hex, inf and nan, a second point, a lone point and empty
    // text are all refused. "24347.9" is accepted above; the WAV length limit is applied by the
    // command line, as the 99999 error case shows.
    for (const char* bad : {"", ".", "-1", "+1", "1e3", "1,5", " 1", "1 ", "0x10", "inf", "nan", "1.2.3",
                            "999999999999"}) {
        std::int64_t parsed = 0;
        EXPECT_FALSE(ParseSecondsAsFrames(bad, parsed)) << bad;
    }
}

TEST(WavWriter, CanonicalHeaderBytes) {
    // For 44100 frames the RIFF size is 36 plus the data size, and the data size is 4 bytes per
    // 16-bit stereo frame.
    const auto header = WavHeader(44100);
    const std::uint8_t expected[44] = {
        'R', 'I', 'F', 'F', 0x34, 0xB1, 0x02, 0x00,  // 36 + 176400
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0,                                  // format record size
        1, 0, 2, 0,                                   // PCM, stereo
        0x44, 0xAC, 0x00, 0x00,                       // 44100 Hz
        0x10, 0xB1, 0x02, 0x00,                       // 176400 bytes per second
        4, 0, 16, 0,                                  // block align, bits
        'd', 'a', 't', 'a', 0x10, 0xB1, 0x02, 0x00,  // 176400 data bytes
    };
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()),
              std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
    // At MaxWavFrames the RIFF size field must come to 0xFFFFFFFC. largest[7] is widened before
    // the shift by 24 because a promoted byte of 128 or more shifted that far would overflow int.
    const auto largest = WavHeader(static_cast<std::uint32_t>(MaxWavFrames));
    EXPECT_EQ(largest[4] | largest[5] << 8 | largest[6] << 16 | static_cast<std::uint32_t>(largest[7]) << 24,
              0xFFFFFFFFu - 3u);
}

// Each test gets its own directory under the system temporary path, named after the run's random
// seed and the test. It is removed before and after the test. FilesInDirectory counts the entries
// so a test can check that nothing was left beside the output.
class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() /
                    ("guntavel_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::size_t FilesInDirectory() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
    }
    std::filesystem::path directory;
};

TEST_F(WavFileTest, WritesHeaderThenLittleEndianSamples) {
    const std::string path = (directory / "out.wav").string();
    { std::ofstream(path) << "old contents"; }
    // Six samples make three stereo frames, so the file holds the header for 3 frames and 12 data
    // bytes. Each sample is written low byte first: 0x1234 becomes 34 12 and -32768 becomes 00 80.
    const std::vector<std::int16_t> samples = {1, -1, 0x1234, -32768, 32767, 0};
    std::string error;
    ASSERT_TRUE(WriteWavFile(path, samples, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadInputFile(path, bytes, error));
    ASSERT_EQ(bytes.size(), 44u + 12u);
    const auto header = WavHeader(3);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    const std::vector<std::uint8_t> data(bytes.begin() + 44, bytes.end());
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0, 0}));
    EXPECT_EQ(FilesInDirectory(), 1u);  // no temporary left beside it
}

TEST_F(WavFileTest, FailureLeavesNothingBehind) {
    std::string error;
    const std::string missing = (directory / "no such dir" / "out.wav").string();
    EXPECT_FALSE(WriteWavFile(missing, std::vector<std::int16_t>(100, 7), error));
    // The error text is the system's message for the failed call.
    EXPECT_EQ(error, "No such file or directory");
    // A target that cannot be replaced (a directory): the finished temporary
    // file is removed again and the directory stays as it was.
    const std::filesystem::path target = directory / "taken.wav";
    std::filesystem::create_directory(target);
    std::filesystem::create_directory(target / "inside");
    error.clear();
    EXPECT_FALSE(WriteWavFile(target.string(), std::vector<std::int16_t>(100, 7), error));
    EXPECT_FALSE(error.empty());
    // The one entry left is taken.wav itself.
    EXPECT_EQ(FilesInDirectory(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

// A write that fails part way (here the file size limit, as a full disk
// would) is reported, and neither the target nor the temporary file is left.
TEST_F(WavFileTest, FailedWriteMidwayLeavesNothing) {
    const std::string path = (directory / "out.wav").string();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The limit is 200000 bytes. SIGXFSZ is ignored, since by default it ends the process; the
    // write then fails with "File too large" instead.
    small.rlim_cur = 200000;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    WavStream stream;
    std::string error;
    const bool opened = WavStreamOpen(stream, path, 100000, error);
    // Each block is 884 stereo frames, 3536 bytes, so 100 blocks (353600 bytes) cross the limit.
    // The loop stops at the first refused write.
    const std::vector<std::int16_t> block(2 * 884, 3);
    bool refused = false;
    for (int i = 0; opened && i < 100 && !refused; ++i) refused = !WavStreamWrite(stream, block);
    const bool finished = opened && WavStreamFinish(stream, error);
    // The limit and the signal handler are restored before any ASSERT, so a failing assertion
    // cannot leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(opened) << error;
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(FilesInDirectory(), 0u);
}

TEST_F(WavFileTest, UnreadableInputNamesTheReason) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadInputFile((directory / "song.xm").string(), bytes, error));
    EXPECT_EQ(error, "No such file or directory");
    // A directory is refused with its own reason, and an empty file reads successfully as zero
    // bytes.
    EXPECT_FALSE(ReadInputFile(directory.string(), bytes, error));
    EXPECT_EQ(error, "Is a directory");
    { std::ofstream(directory / "empty.txt"); }
    EXPECT_TRUE(ReadInputFile((directory / "empty.txt").string(), bytes, error));
    EXPECT_TRUE(bytes.empty());
}

TEST(StatusLine, ShowsTimePositionAndTheLettersAroundTheRow) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    // The letter buffer is shared state read by FormatStatusLine. It is emptied again at the end
    // so later tests see no text.
    PrepareLetterText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // 83.45 s shows as 1:23.4; letters 4..19 with the pair at 10 and 11 marked.
    const std::string line = FormatStatusLine(83450, 3, 10, 10);
    // The fourth argument is the index of the first marked letter. The window shows six letters
    // before the pair and eight after it, then five blanks.
    EXPECT_EQ(line, "   1:23.4  order   3  row  10  sings efghij[kl]mnopqrst     ");
    // Before the text starts and after it ends the buffer reads as blanks.
    EXPECT_EQ(FormatStatusLine(0, 0, 0, 0), "   0:00.0  order   0  row   0  sings       [ab]cdefghij     ");
    // At index 24 the window covers 18..33: "stuvwx", [yz], eight blank letters and the five
    // trailing blanks, 13 in all. substr(37) skips the fixed-width time, order and row fields.
    EXPECT_EQ(FormatStatusLine(0, 0, 0, 24).substr(37), "stuvwx[yz]" + std::string(13, ' '));
    PrepareLetterText({});
}

// The rows of every order before the given one are added to the row. orders[2] = 7 is past
// patternCount and counts as 64 rows. Traces: 32 + 5 = 37, and 32 + 64 + 64 + 0 = 160. A null song
// returns the row unchanged.
TEST(StatusLine, AbsoluteRowCountsThePatternsOfEarlierOrders) {
    Pattern patterns[2] = {{64, nullptr}, {32, nullptr}};
    Song song{};
    song.patterns = patterns;
    song.patternCount = 2;
    song.orders[0] = 1;
    song.orders[1] = 0;
    song.orders[2] = 7;  // no such pattern: 64 rows
    EXPECT_EQ(AbsoluteRow(&song, 0, 5), 5);
    EXPECT_EQ(AbsoluteRow(&song, 1, 5), 37);
    EXPECT_EQ(AbsoluteRow(&song, 3, 0), 160);
    EXPECT_EQ(AbsoluteRow(nullptr, 4, 2), 2);
}

}  // namespace

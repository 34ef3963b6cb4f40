// The lyrics options on the command line and whole runs of the program with
// them: what is refused, what is reported, what is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/guntavel.h"
#include "letters/speech.h"

namespace {

// The list holds options only, with no program name in front, unlike the argv that Run builds for
// GuntavelMain.
CliOptions Parse(std::vector<const char*> arguments) { return ParseCommandLine(arguments); }

TEST(LyricsCommandLine, OptionsAreTaken) {
    // Mixes the separate-value form with the "--letters-out=l.txt" form, so both spellings are
    // checked; "-" for --lyrics is kept as the path text unchanged.
    const CliOptions o = Parse({"--song", "a.xm", "--lyrics", "-", "--voice-channel", "32", "--song-out", "o.xm",
                                "--letters-out=l.txt", "--language", "nb", "--status"});
    ASSERT_EQ(o.action, CliAction::Play) << o.error;
    EXPECT_EQ(o.lyricsPath, "-");
    EXPECT_EQ(o.voiceChannel, 32);
    EXPECT_EQ(o.songOutPath, "o.xm");
    EXPECT_EQ(o.lettersOutPath, "l.txt");
    EXPECT_EQ(o.language, "nb");
    // --render picks the Render action even with lyrics and no --song.
    EXPECT_EQ(Parse({"--lyrics", "w.txt", "--render", "o.wav"}).action, CliAction::Render);
}

// Each refused combination or channel must give the Error action, exactly this message and the
// usage exit code (2), so a changed wording fails here.
TEST(LyricsCommandLine, WrongCombinationsAndChannelsExitWith2) {
    struct Case {
        std::vector<const char*> arguments;
        const char* error;
    };
    // The channel cases cover both sides of the 1 to 32 range, a negative value in "=" form,
    // trailing junk ("2x") and a number too large for a 32-bit int; all give the same message,
    // which quotes the text as typed.
    const Case cases[] = {
        {{"--lyrics", "w.txt", "--text", "t.txt"}, "--lyrics and --text cannot be used together"},
        {{"--letters-out", "l.txt"}, "--letters-out needs --lyrics"},
        {{"--language", "nb"}, "--language needs --lyrics"},
        {{"--lyrics", "w.txt", "--voice-channel", "2"}, "--voice-channel needs --song and --lyrics"},
        {{"--song", "a.xm", "--voice-channel", "2"}, "--voice-channel needs --song and --lyrics"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--song-out", "o.xm"}, "--song-out needs --voice-channel"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--voice-channel", "0"}, "--voice-channel: '0' is not a channel number (1 to 32)"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--voice-channel", "33"}, "--voice-channel: '33' is not a channel number (1 to 32)"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--voice-channel=-1"}, "--voice-channel: '-1' is not a channel number (1 to 32)"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--voice-channel", "2x"}, "--voice-channel: '2x' is not a channel number (1 to 32)"},
        {{"--song", "a.xm", "--lyrics", "w.txt", "--voice-channel", "99999999999"},
         "--voice-channel: '99999999999' is not a channel number (1 to 32)"},
        {{"--lyrics"}, "option --lyrics needs a value"},
    };
    for (const Case& c : cases) {
        const CliOptions o = Parse(c.arguments);
        EXPECT_EQ(o.action, CliAction::Error) << c.error;
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.exitCode, ExitUsageError) << c.error;
    }
}

// Each test gets its own temporary directory, named after the test, which TearDown removes with
// errors ignored.
class LyricsRunTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        std::string error;
        // Skipping returns before dir is set, so TearDown sees an empty path and removes nothing.
        if (OpenSpeech("en", error) != SpeechStatus::Ready) GTEST_SKIP() << error;
        dir = std::filesystem::temp_directory_path() /
              ("guntavel_lyrics_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    std::string Write(const char* name, const std::string& text) {
        const std::filesystem::path path = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // Runs the program; returns its exit status and its stderr.
    int Run(std::vector<std::string> arguments, std::string& errors) {
        // argv points into the strings of `arguments`, which stay alive until GuntavelMain
        // returns.
        std::vector<const char*> argv{"guntavel"};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        ::testing::internal::CaptureStderr();
        const int status = GuntavelMain(static_cast<int>(argv.size()), argv.data());
        errors = ::testing::internal::GetCapturedStderr();
        return status;
    }
};

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Round trip: the letters written from the lyrics, rendered again with --text, must give the same
// WAV bytes. A third render with neither option must differ.
TEST_F(LyricsRunTest, LetterTextWrittenThenPlayedGivesTheSameBytes) {
    const std::string words = Write("words.txt", "Hello world, this is a little test\nof my own words\n");
    std::string errors;
    ASSERT_EQ(Run({"--lyrics", words, "--letters-out", Path("letters.txt"), "--render", Path("a.wav"), "--seconds", "40"},
                  errors), 0) << errors;
    ASSERT_EQ(Run({"--text", Path("letters.txt"), "--render", Path("b.wav"), "--seconds", "40"}, errors), 0) << errors;
    ASSERT_EQ(Run({"--render", Path("stored.wav"), "--seconds", "40"}, errors), 0) << errors;
    const std::vector<char> sung = Bytes(Path("a.wav"));
    // 44 header bytes plus 40 s × 44100 frames × 4 bytes = 7,056,044.
    EXPECT_EQ(sung.size(), 44u + 40u * 44100u * 4u);
    EXPECT_TRUE(sung == Bytes(Path("b.wav")));
    EXPECT_FALSE(sung == Bytes(Path("stored.wav")));  // the words changed the voice
}

// Status 1 is for failures during the run and 2 for usage errors; only the usage error adds the
// help hint as a second line.
TEST_F(LyricsRunTest, ProblemsAreOneLineAndWriteNothing) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const std::string words = Write("words.txt", "Hello world\n");
    // Only a heading in parentheses, one in brackets, blank lines and commas, so no line has a
    // word.
    const std::string empty = Write("empty.txt", "\n(intro)\n  \n[chorus]\n,,\n");
    std::string tooLong;
    // Ten words a line, with "seven" as two syllables: 11 × 30 = 330 syllables, more than the 119
    // notes.
    for (int i = 0; i < 30; ++i) tooLong += "one two three four five six seven eight nine ten\n";
    const std::string longWords = Write("long.txt", tooLong);
    // A corpus module in which no note plays instrument 24, so no voice channel is found.
    const std::string module = std::string(GUNTAVEL_CORPUS_DIR) + "/drozerix_-_crush.xm";
    const std::string out = Path("out.txt");
    const Case cases[] = {
        {{"--lyrics", Path("missing.txt"), "--letters-out", out}, 1,
         "guntavel: cannot read " + Path("missing.txt") + ": No such file or directory\n"},
        {{"--lyrics", empty, "--letters-out", out}, 1, "guntavel: " + empty + ": no words to sing\n"},
        {{"--lyrics", longWords, "--letters-out", out}, 1,
         "guntavel: the lyrics are too long for the song: 330 syllables in 30 lines, but the melody has 119 notes in "
         "16 phrases\n"},
        {{"--lyrics", words, "--language", "xx-nowhere", "--letters-out", out}, 2,
         "guntavel: --language: 'xx-nowhere' is not a language of the speech library (try en, nb, da, sv, de)\n"
         "Try 'guntavel --help' for more information.\n"},
        {{"--song", module, "--lyrics", words, "--letters-out", out}, 1,
         "guntavel: the song has no voice (no notes play instrument 24); give --voice-channel N\n"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(Run(c.arguments, errors), c.status) << c.error;
        EXPECT_EQ(errors, c.error);
        // No case may create out. Because it is checked after every case, a file left by one case
        // also fails the cases after it.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.error;
    }
}

}  // namespace

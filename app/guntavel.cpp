// The program's course. Without arguments: fill the letter buffer from the
// stored text, install the memory stream over the stored song, load it, start
// playback, print the banner, then wait for Esc and release everything. Load
// and play failures are silent there: the banner still shows and Esc still
// ends the program. With arguments the song and text may come from files, a
// status line may follow the banner, or the output is written to a WAV file
// instead of being played; every failure is then reported and ends the run.
#include "app/guntavel.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/banner.h"
#include "app/cli.h"
#include "app/input_file.h"
#include "app/status_line.h"
#include "app/wav_writer.h"
#include "data/embedded.h"
#include "mixer/channel_select.h"
#include "mixer/offline_render.h"
#include "mixer/output.h"
#include "module/memory_stream.h"
#include "module/stream.h"
#include "module/xm_reader.h"
#include "platform/keyboard.h"
#include "player/letter_track.h"

namespace {

constexpr int EscapeKey = 27;

// The song and text the run uses; files stay in memory for the whole run.
struct Inputs {
    std::vector<std::uint8_t> songFile;
    std::vector<std::uint8_t> textFile;
    Song* song = nullptr;
};

int ReportError(const std::string& message, int exitCode) {
    std::fprintf(stderr, "guntavel: %s\n", message.c_str());
    if (exitCode == ExitUsageError) std::fputs("Try 'guntavel --help' for more information.\n", stderr);
    return exitCode;
}

bool ReadNamedFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& exitCode) {
    std::string error;
    if (ReadInputFile(path, bytes, error)) return true;
    exitCode = ReportError("cannot read " + path + ": " + error, ExitInputError);
    return false;
}

// A text from a file, none with a song from a file, else the stored one.
void PrepareText(const CliOptions& options, const Inputs& inputs) {
    if (!options.textPath.empty()) {
        PrepareLetterText(inputs.textFile);
    } else if (!options.songPath.empty()) {
        PrepareLetterText({});
    } else {
        PrepareLetterText(std::span(embeddedText, static_cast<std::size_t>(embeddedTextSize)));
    }
}

Song* LoadFromMemory(const std::uint8_t* bytes, std::size_t size) {
    MemoryStreamSetData(bytes, static_cast<std::int32_t>(size));
    SetFileCallbacks(MemoryOpen, MemoryClose, MemoryRead, MemorySeek, MemoryTell);
    return SongLoad(nullptr, nullptr);
}

// Reads the files the options name and loads the song. False (with the exit
// status set and the problem reported) when a file cannot be used; a failed
// load of the stored song is only an error when `storedMustLoad`.
bool PrepareInputs(const CliOptions& options, Inputs& inputs, bool storedMustLoad, int& exitCode) {
    if (!options.songPath.empty() && !ReadNamedFile(options.songPath, inputs.songFile, exitCode)) return false;
    if (!options.textPath.empty() && !ReadNamedFile(options.textPath, inputs.textFile, exitCode)) return false;
    PrepareText(options, inputs);
    if (options.songPath.empty()) {
        inputs.song = LoadFromMemory(embeddedSong, static_cast<std::size_t>(embeddedSongSize));
        if (inputs.song != nullptr || !storedMustLoad) return true;
        exitCode = ReportError("the stored song: not an XM module", ExitInputError);
        return false;
    }
    inputs.song = LoadFromMemory(inputs.songFile.data(), inputs.songFile.size());
    if (inputs.song != nullptr) return true;
    exitCode = ReportError(options.songPath + ": not an XM module", ExitInputError);
    return false;
}

// The channels --solo and --mute name must be channels of the song; the
// others are heard.
bool ChooseHeardChannels(const CliOptions& options, const Song* song, int& exitCode) {
    const int highest = HighestNamedChannel(options);
    const int channels = song != nullptr ? song->channelCount : 0;
    if (highest > channels) {
        exitCode = ReportError("channel " + std::to_string(highest) + " is not in the song (it has " +
                                   std::to_string(channels) + " channels)",
                               ExitUsageError);
        return false;
    }
    SetHeardChannels(HeardChannelMask(options));
    return true;
}

// Waits for Esc; other keys are swallowed. At the end of the input (stdin
// not a terminal) it plays on until a signal ends the program.
void KeyboardLoop(const CliOptions& options, const Song* song) {
    StatusLine status;
    if (options.status) {
        StatusLineUpdate(status, song);
        KeyboardSetSignalText(StatusLineClearText());
    }
    for (;;) {
        if (KeyWaiting() && ReadKey() == EscapeKey) break;
        if (options.status) StatusLineUpdate(status, song);
    }
    KeyboardSetSignalText(nullptr);
    StatusLineClear(status);
}

int Play(const CliOptions& options) {
    Inputs inputs;
    int exitCode = 0;
    if (!PrepareInputs(options, inputs, options.reportFailures, exitCode)) return exitCode;
    if (!ChooseHeardChannels(options, inputs.song, exitCode)) {
        SongFree(inputs.song);
        return exitCode;
    }
    KeyboardBegin();
    if (!SongPlay(inputs.song) && options.reportFailures) {
        KeyboardEnd();
        SongFree(inputs.song);
        return ReportError("cannot play: no audio output device could be opened", ExitInputError);
    }
    PrintBanner();
    KeyboardLoop(options, inputs.song);
    KeyboardEnd();
    SongFree(inputs.song);
    return 0;
}

int Render(const CliOptions& options) {
    Inputs inputs;
    int exitCode = 0;
    if (!PrepareInputs(options, inputs, true, exitCode)) return exitCode;
    if (!ChooseHeardChannels(options, inputs.song, exitCode)) {
        SongFree(inputs.song);
        return exitCode;
    }
    std::vector<std::int16_t> samples;
    const bool rendered = RenderOffline(inputs.song, options.renderFrames, samples);
    SongFree(inputs.song);
    if (!rendered) return ReportError("cannot render: out of memory", ExitInputError);
    std::string error;
    if (!WriteWavFile(options.renderPath, samples, error)) {
        return ReportError("cannot write " + options.renderPath + ": " + error, ExitInputError);
    }
    return 0;
}

}  // namespace

int GuntavelMain(int argc, const char* const* argv) {
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
    const CliOptions options = ParseCommandLine(arguments);
    switch (options.action) {
        case CliAction::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case CliAction::Version:
            std::fputs(VersionText(), stdout);
            return 0;
        case CliAction::Error:
            return ReportError(options.error, options.exitCode);
        case CliAction::Render:
            return Render(options);
        case CliAction::Play:
            break;
    }
    return Play(options);
}

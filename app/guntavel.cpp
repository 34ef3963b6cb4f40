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
#include "app/lyrics_run.h"
#include "app/status_line.h"
#include "app/wav_writer.h"
#include "data/embedded.h"
#include "mixer/channel_select.h"
#include "mixer/offline_render.h"
#include "mixer/one_pass.h"
#include "mixer/output.h"
#include "module/memory_stream.h"
#include "module/stream.h"
#include "module/xm_reader.h"
#include "platform/keyboard.h"
#include "platform/read_only_pages.h"
#include "player/letter_track.h"

namespace {

constexpr int EscapeKey = 27;

// The song and text the run uses. A file's bytes are released once read into
// the song or the letter buffer: nothing reads them afterwards.
struct Inputs {
    std::vector<std::uint8_t> songFile;
    std::vector<std::uint8_t> textFile;
    Song* song = nullptr;
    LyricsRun lyrics;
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
// Lyrics bring their own text once the song is loaded.
void PrepareText(const CliOptions& options, const Inputs& inputs) {
    if (!options.lyricsPath.empty()) {
        PrepareLetterText({});
    } else if (!options.textPath.empty()) {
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

// Lyrics, before the song loads: read and cut into syllables, and a module
// given its voice.
bool PrepareLyrics(const CliOptions& options, Inputs& inputs, int& exitCode) {
    if (options.lyricsPath.empty()) return true;
    std::string error;
    if (!ReadLyrics(options, inputs.lyrics, error, exitCode)) {
        ReportError(error, exitCode);
        return false;
    }
    if (GiveModuleAVoice(options, inputs.songFile, error)) return true;
    exitCode = ReportError(error, ExitInputError);
    return false;
}

// Lyrics, once the song is loaded: the letters are placed and become the
// text; with --status and the stored song and text, its own words are shown.
bool SingOnLoadedSong(const CliOptions& options, Inputs& inputs, int& exitCode) {
    if (options.lyricsPath.empty()) {
        const bool storedText = options.songPath.empty() && options.textPath.empty();
        if (options.status && storedText && inputs.song != nullptr) {
            inputs.lyrics.karaokeKnown = StoredSongKaraoke(inputs.song, inputs.lyrics.karaoke);
        }
        return true;
    }
    std::string error;
    if (SingLyricsRun(options, inputs.song, inputs.songFile, inputs.lyrics, error)) {
        PrepareLetterText(inputs.lyrics.letterText);
        return true;
    }
    SongFree(inputs.song);
    inputs.song = nullptr;
    exitCode = ReportError(error, ExitInputError);
    return false;
}

// Reads the files the options name and loads the song. False (with the exit
// status set and the problem reported) when a file cannot be used; a failed
// load of the stored song is only an error when `storedMustLoad`.
bool PrepareInputs(const CliOptions& options, Inputs& inputs, bool storedMustLoad, int& exitCode) {
    if (!options.songPath.empty() && !ReadNamedFile(options.songPath, inputs.songFile, exitCode)) return false;
    if (!options.textPath.empty() && !ReadNamedFile(options.textPath, inputs.textFile, exitCode)) return false;
    if (!PrepareLyrics(options, inputs, exitCode)) return false;
    PrepareText(options, inputs);
    std::vector<std::uint8_t>().swap(inputs.textFile);
    if (options.songPath.empty()) {
        inputs.song = LoadFromMemory(embeddedSong, static_cast<std::size_t>(embeddedSongSize));
        // Loaded: the song's samples are copies now, its bytes need not stay resident.
        ReleaseReadOnlyPages(embeddedSong, static_cast<std::size_t>(embeddedSongSize));
        if (inputs.song != nullptr || !storedMustLoad) return SingOnLoadedSong(options, inputs, exitCode);
        exitCode = ReportError("the stored song: not an XM module", ExitInputError);
        return false;
    }
    inputs.song = LoadFromMemory(inputs.songFile.data(), inputs.songFile.size());
    MemoryStreamSetData(nullptr, 0);
    if (inputs.song == nullptr) {
        exitCode = ReportError(options.songPath + ": not an XM module", ExitInputError);
        return false;
    }
    const bool sung = SingOnLoadedSong(options, inputs, exitCode);
    // Loaded (and written out with --song-out): the file's bytes are done with.
    std::vector<std::uint8_t>().swap(inputs.songFile);
    return sung;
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
void KeyboardLoop(const CliOptions& options, const Song* song, const LyricsRun& lyrics) {
    StatusLine status;
    if (lyrics.karaokeKnown) status.karaoke = &lyrics.karaoke;
    if (options.status) {
        StatusLineUpdate(status, song);
        KeyboardSetSignalText(StatusLineClearText());
    }
    // Without a status line there is nothing to do until a key comes.
    for (;;) {
        if (!options.status) WaitForKey();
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
    KeyboardLoop(options, inputs.song, inputs.lyrics);
    KeyboardEnd();
    SongFree(inputs.song);
    return 0;
}

bool WriteToWav(void* context, const std::int16_t* samples, std::int64_t frameCount) {
    return WavStreamWrite(*static_cast<WavStream*>(context), std::span(samples, static_cast<std::size_t>(2 * frameCount)));
}

// The rendering goes to the file block by block as it is made.
int Render(const CliOptions& options) {
    Inputs inputs;
    int exitCode = 0;
    if (!PrepareInputs(options, inputs, true, exitCode)) return exitCode;
    if (!ChooseHeardChannels(options, inputs.song, exitCode)) {
        SongFree(inputs.song);
        return exitCode;
    }
    const std::int64_t frames =
        options.renderFrames == RenderOnePass ? OnePassFrames(inputs.song) : options.renderFrames;
    const std::string target =
        options.renderPath == StandardOutputPath ? std::string("standard output") : options.renderPath;
    WavStream wav;
    std::string error;
    if (!WavStreamOpen(wav, options.renderPath, static_cast<std::uint32_t>(frames), error)) {
        SongFree(inputs.song);
        return ReportError("cannot write " + target + ": " + error, ExitInputError);
    }
    const bool rendered = RenderOfflineTo(inputs.song, frames, FrameSink{WriteToWav, &wav});
    SongFree(inputs.song);
    if (!rendered && wav.error == 0) {
        WavStreamAbandon(wav);
        return ReportError("cannot render: out of memory", ExitInputError);
    }
    if (!WavStreamFinish(wav, error)) return ReportError("cannot write " + target + ": " + error, ExitInputError);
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

// The command line. Without arguments the program plays what is stored in
// it; the options choose another song or text, show a status line, or write
// the output to a WAV file instead of playing it, or leave channels out of
// the mix.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class CliAction { Play, Render, Help, Version, Error };

inline constexpr int ExitUsageError = 2;  // the command line itself is wrong
inline constexpr int ExitInputError = 1;  // a file cannot be read, written or used
// Without --seconds a rendering is one pass of the song.
inline constexpr std::int64_t RenderOnePass = -1;
// A WAV file's data size is a 32-bit count of bytes, 4 per frame, after the
// 36 header bytes that the RIFF size also counts.
inline constexpr std::int64_t MaxWavFrames = (0xFFFFFFFFLL - 36) / 4;

struct CliOptions {
    CliAction action = CliAction::Play;
    std::string songPath;    // empty: the stored song
    std::string textPath;    // empty: the stored text (none with songPath)
    std::string renderPath;  // the WAV file for CliAction::Render; "-": standard output
    std::int64_t renderFrames = RenderOnePass;
    bool status = false;
    // Plain lyrics to sing (see letters/): "-" reads standard input.
    std::string lyricsPath;
    std::string lettersOutPath;  // where the computed letter text is written
    std::string language;        // the speech library's voice name; empty: English
    std::int32_t voiceChannel = 0;  // 1-based channel of --song that becomes the voice; 0: none
    std::string songOutPath;     // where the module with its voice is written
    // Channels as the command line numbers them, from 1: --solo names one
    // (0: none), --mute any number (bit c - 1 for channel c).
    int soloChannel = 0;
    std::uint32_t mutedChannels = 0;
    // Arguments were given: failures the plain program passes over in silence
    // (a stored song that does not load, no audio device) are reported.
    bool reportFailures = false;
    std::string error;  // for CliAction::Error: the problem, without the program name
    int exitCode = 0;   // for CliAction::Error
};

// Channels as trackers number them: 1 to 32 (an XM module has at most 32).
inline constexpr std::int32_t MaxVoiceChannel = 32;

// Parses the arguments after the program name.
CliOptions ParseCommandLine(std::span<const char* const> arguments);

// Seconds as written on the command line ("60", "2.5", ".25") to frames at
// 44100 Hz, floor(seconds x 44100) computed exactly from the decimal digits.
// False for anything that is not a plain non-negative decimal number.
bool ParseSecondsAsFrames(const char* text, std::int64_t& frames);

// The highest channel --solo or --mute names (from 1), 0 for none.
int HighestNamedChannel(const CliOptions& options);
// The channels to be heard, bit c for channel c counted from 0.
std::uint32_t HeardChannelMask(const CliOptions& options);

const char* UsageText();
const char* VersionText();

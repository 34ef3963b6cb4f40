/*
 * Turns the arguments after the program name into one CliOptions record. A Parser walks the
 * arguments once and hands each to ParseOne, which matches an option by its exact name or as
 * "--name=value", and may take the next argument as its value. Only the first failure is kept.
 * Help, version or an error ends the walk at once. After a complete walk, CheckCombination refuses
 * options that do not fit together and turns Play into Render when --render was given. The
 * remaining helpers turn --seconds into frames and --solo and --mute into channel bit masks.
 */
#include "app/cli.h"

#include <cstring>

#ifndef GUNTAVEL_VERSION
// Used by VersionText when the build supplies no version of its own.
#define GUNTAVEL_VERSION "0.1.0"
#endif

namespace {

// The rate that --seconds is converted at, the same as the 44100 Hz WAV output.
constexpr std::int64_t FramesPerSecond = 44100;
// Bounds the whole seconds digit by digit, so whole x 44100 stays far inside int64_t (at most
// 4.41e12); the WAV limit in TakeSeconds is much lower still.
constexpr std::int64_t MaxWholeSeconds = 100000000;
// ParseChannel stops as soon as its running value passes this, so a long run of digits never
// overflows an int.
constexpr int MaxChannels = MaxVoiceChannel;  // an XM module has at most 32 channels

// The state of one parse: `next` is the index of the argument still to be read, and both
// ParseCommandLine and TakeValue advance it. `secondsGiven` records --seconds so CheckCombination
// can refuse it without --render.
struct Parser {
    std::span<const char* const> arguments;
    std::size_t next = 0;
    CliOptions options;
    bool secondsGiven = false;
};

// Once the action is Error, later messages and exit codes are dropped, so the problem reported is
// always the earliest one found.
void Fail(Parser& parser, std::string message, int exitCode = ExitUsageError) {
    if (parser.options.action == CliAction::Error) return;
    parser.options.action = CliAction::Error;
    parser.options.error = std::move(message);
    parser.options.exitCode = exitCode;
}

// "--name value" or "--name=value"; false when the option is not `name`.
bool TakeValue(Parser& parser, const char* argument, const char* name, std::string& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return false;
    if (argument[length] == '=') {
        value = argument + length + 1;
    } else if (argument[length] != '\0') {
        // A longer option that starts with this name, such as "--song-out" against "--song" or
        // "--solo", is not this option; later tests get to match it.
        return false;
    } else if (parser.next < parser.arguments.size()) {
        // The next argument is taken as the value whatever it looks like: "--song --status" sets
        // the song path to "--status".
        value = parser.arguments[parser.next++];
    } else {
        // The option was the last argument, so the empty value fails just below.
        value.clear();
    }
    // Still returns true, so the option counts as recognised and is not reported a second time as
    // an unknown option.
    if (value.empty()) Fail(parser, std::string("option ") + name + " needs a value");
    return true;
}

void TakeSeconds(Parser& parser, const std::string& text) {
    std::int64_t frames = 0;
    if (!ParseSecondsAsFrames(text.c_str(), frames)) {
        Fail(parser, "--seconds: '" + text + "' is not a number of seconds (like 60 or 2.5)");
    } else if (frames > MaxWavFrames) {
        Fail(parser, "--seconds: '" + text + "' is longer than a WAV file can hold (" +
                         std::to_string(MaxWavFrames / FramesPerSecond) + " s at most)");
    } else {
        parser.options.renderFrames = frames;
        // The frames are kept only when valid. The flag tells CheckCombination that --seconds was
        // given at all.
        parser.secondsGiven = true;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One channel number as the command line writes it: 1 to 32, no sign, no
// other characters; 0 for anything else.
int ParseChannel(const std::string& text) {
    // Empty text skips the loop and gives 0, which is refused. A leading zero is allowed ("05" is
    // 5), but "0" is refused.
    int channel = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return 0;
        channel = channel * 10 + (c - '0');
        // Checked after each digit: "999" stops at 99 without reading further.
        if (channel > MaxChannels) return 0;
    }
    return channel;
}

// "2" or "2,5,7": every channel the list names, as bits from channel 1 on.
bool ParseChannelList(const std::string& text, std::uint32_t& channels) {
    channels = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, npos as the length takes the rest of the text. An empty piece from
        // ",2", "2,,5" or "2," parses as 0 and refuses the whole list.
        const int channel = ParseChannel(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (channel == 0) return false;
        // Channel c sets bit c - 1: "2,5,7" gives bits 1, 4 and 6, that is 0x52. A repeated
        // channel sets the same bit again.
        channels |= 1u << (channel - 1);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

void TakeSolo(Parser& parser, const std::string& text) {
    const int channel = ParseChannel(text);
    if (channel == 0) {
        Fail(parser, "--solo: '" + text + "' is not a channel number (1 to " + std::to_string(MaxChannels) + ")");
    } else if (parser.options.soloChannel != 0) {
        Fail(parser, "--solo can be given only once");
    } else {
        parser.options.soloChannel = channel;
    }
}

void TakeMute(Parser& parser, const std::string& text) {
    std::uint32_t channels = 0;
    if (!ParseChannelList(text, channels)) {
        Fail(parser, "--mute: '" + text + "' is not a list of channel numbers (1 to " +
                         std::to_string(MaxChannels) + ", like 2 or 2,5,7)");
    } else {
        // Repeated --mute options add up: "--mute 2 --mute 5" mutes both channels.
        parser.options.mutedChannels |= channels;
    }
}

void TakeVoiceChannel(Parser& parser, const std::string& text) {
    const int channel = ParseChannel(text);
    if (channel == 0) {
        Fail(parser, "--voice-channel: '" + text + "' is not a channel number (1 to " + std::to_string(MaxChannels) + ")");
    } else {
        // A later --voice-channel replaces an earlier one without complaint.
        parser.options.voiceChannel = channel;
    }
}

// The options that turn plain lyrics into a singing song.
bool ParseLyricsOption(Parser& parser, const char* argument) {
    CliOptions& options = parser.options;
    std::string value;
    if (TakeValue(parser, argument, "--lyrics", value)) {
        options.lyricsPath = value;
    } else if (TakeValue(parser, argument, "--letters-out", value)) {
        options.lettersOutPath = value;
    } else if (TakeValue(parser, argument, "--language", value)) {
        options.language = value;
    } else if (TakeValue(parser, argument, "--voice-channel", value)) {
        // An empty value has already failed inside TakeValue; this guard keeps the empty value
        // from being parsed as a channel.
        if (options.action != CliAction::Error) TakeVoiceChannel(parser, value);
    } else if (TakeValue(parser, argument, "--song-out", value)) {
        options.songOutPath = value;
    } else {
        return false;
    }
    return true;
}

void ParseOne(Parser& parser, const char* argument) {
    CliOptions& options = parser.options;
    std::string value;
    // Help and version end the walk at once in ParseCommandLine, so any arguments after them are
    // never looked at.
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        options.action = CliAction::Help;
    } else if (std::strcmp(argument, "--version") == 0) {
        options.action = CliAction::Version;
    } else if (std::strcmp(argument, "--status") == 0) {
        options.status = true;
    } else if (TakeValue(parser, argument, "--song", value)) {
        options.songPath = value;
    } else if (TakeValue(parser, argument, "--text", value)) {
        options.textPath = value;
    } else if (TakeValue(parser, argument, "--render", value)) {
        options.renderPath = value;
    } else if (TakeValue(parser, argument, "--seconds", value)) {
        if (options.action != CliAction::Error) TakeSeconds(parser, value);
    } else if (ParseLyricsOption(parser, argument)) {
    } else if (TakeValue(parser, argument, "--solo", value)) {
        if (options.action != CliAction::Error) TakeSolo(parser, value);
    } else if (TakeValue(parser, argument, "--mute", value)) {
        if (options.action != CliAction::Error) TakeMute(parser, value);
    } else if (argument[0] == '-' && argument[1] != '\0') {
        Fail(parser, std::string("unknown option ") + argument);
    } else {
        Fail(parser, std::string("unexpected argument '") + argument + "'");
    }
}

// Each rule below can call Fail, but only the first failing rule's message is kept.
void CheckLyricsCombination(Parser& parser) {
    const CliOptions& options = parser.options;
    const bool lyrics = !options.lyricsPath.empty();
    if (lyrics && !options.textPath.empty()) Fail(parser, "--lyrics and --text cannot be used together");
    if (!lyrics && !options.lettersOutPath.empty()) Fail(parser, "--letters-out needs --lyrics");
    if (!lyrics && !options.language.empty()) Fail(parser, "--language needs --lyrics");
    // --voice-channel names a channel of a module from a file, so it needs both --song and
    // --lyrics.
    if (options.voiceChannel != 0 && (!lyrics || options.songPath.empty())) {
        Fail(parser, "--voice-channel needs --song and --lyrics");
    }
    if (!options.songOutPath.empty() && options.voiceChannel == 0) Fail(parser, "--song-out needs --voice-channel");
}

// Options that make no sense together are refused rather than ignored.
void CheckCombination(Parser& parser) {
    CliOptions& options = parser.options;
    if (options.action != CliAction::Play) return;
    if (options.soloChannel != 0 && options.mutedChannels != 0) {
        Fail(parser, "--solo and --mute cannot be used together");
        // Return at once so that no lyrics message replaces this one as the reason.
        return;
    }
    CheckLyricsCombination(parser);
    // Stops once a lyrics rule has failed, so the render checks below never run on a rejected
    // command line.
    if (options.action != CliAction::Play) return;
    if (!options.renderPath.empty()) {
        // Render is chosen only here, after the whole walk, so --render may come anywhere among
        // the arguments.
        options.action = CliAction::Render;
        if (options.status) Fail(parser, "--status cannot be used with --render");
    } else if (parser.secondsGiven) {
        Fail(parser, "--seconds needs --render");
    }
}

}  // namespace

CliOptions ParseCommandLine(std::span<const char* const> arguments) {
    Parser parser;
    parser.arguments = arguments;
    // Any argument at all, even "--status" alone, makes failures that are otherwise silent get
    // reported.
    parser.options.reportFailures = !arguments.empty();
    while (parser.next < arguments.size()) {
        // `next` is advanced before ParseOne, so TakeValue finds the option's separate value at
        // `next`.
        ParseOne(parser, arguments[parser.next++]);
        const CliAction action = parser.options.action;
        // The order decides: "--help --bogus" shows help, while "--bogus --help" fails on
        // "--bogus".
        if (action == CliAction::Error || action == CliAction::Help || action == CliAction::Version) {
            return parser.options;
        }
    }
    // Reached only after every argument was read without error, help or version.
    CheckCombination(parser);
    return parser.options;
}

// The frames are floor(whole x 44100 + fraction x 44100) with the fraction
// taken as an exact decimal, so "0.3" gives 13230 frames where the double
// 0.3 x 44100 would give 13229.999... Fraction digits past the twelfth are
// checked but dropped: a value whose frame count is a whole number has at
// most two fraction digits (44100 = 2^2 x 3^2 x 5^2 x 7^2), so dropping them
// never lowers the floor across a whole frame.
bool ParseSecondsAsFrames(const char* text, std::int64_t& frames) {
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    int digits = 0;
    const char* p = text;
    // `digits` counts the digits on both sides of the point: "5." and ".25" are accepted, but "."
    // and "" are refused below.
    for (; IsDigit(*p); ++p, ++digits) {
        whole = whole * 10 + (*p - '0');
        if (whole > MaxWholeSeconds) return false;
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p, ++digits) {
            // At most twelve fraction digits are kept, so `scale` tops out at 10^12 and fraction x
            // 44100 stays below 4.41e16.
            if (scale < 1000000000000LL) {
                fraction = fraction * 10 + (*p - '0');
                scale *= 10;
            }
        }
    }
    // Any other character, such as a sign or an exponent, refuses the text: "-1" stops at '-'.
    if (*p != '\0' || digits == 0) return false;
    // "2.5" gives whole 2, fraction 5, scale 10: 2 x 44100 + 5 x 44100 / 10 = 88200 + 22050 =
    // 110250 frames.
    frames = whole * FramesPerSecond + fraction * FramesPerSecond / scale;
    return true;
}

int HighestNamedChannel(const CliOptions& options) {
    // CheckCombination keeps --solo and --mute apart, so in a parsed result at most one of them
    // names channels.
    int highest = options.soloChannel;
    // Scans down from channel 32 and stops at the first muted bit, so "--mute 2,5,7" gives 7.
    for (int channel = MaxChannels; channel > highest; --channel) {
        if ((options.mutedChannels >> (channel - 1)) & 1u) return channel;
    }
    return highest;
}

std::uint32_t HeardChannelMask(const CliOptions& options) {
    // "--solo 3" gives 1u << 2, that is 0x4.
    if (options.soloChannel != 0) return 1u << (options.soloChannel - 1);
    // Every bit not muted is set, including bits for channels the song does not have.
    return ~options.mutedChannels;
}

const char* UsageText() {
    return "Usage: guntavel [options]\n"
           "Plays the song stored in the program and makes it sing its text; Esc quits.\n"
           "\n"
           "  --song FILE.xm    play this XM module instead of the stored song\n"
           "  --text FILE.txt   sing this text instead of the stored one\n"
           "                    (--song without --text sings no text)\n"
           "  --status          show the time, order, row and the letters being sung\n"
           "                    (the lyric line being sung, when the lyrics are known)\n"
           "  --lyrics FILE     sing these plain lyrics, one phrase per line ('-': standard\n"
           "                    input); too many syllables for the melody is an error\n"
           "  --language CODE   language of the lyrics (en, nb, da, sv, de, ...; default en)\n"
           "  --letters-out FILE  also write the letter text the lyrics became (for --text)\n"
           "  --voice-channel N with --song and --lyrics: channel N (1 = first) of the\n"
           "                    module sings, with the stored song's voice\n"
           "  --song-out OUT.xm also write the module with its voice (for --song)\n"
           "  --render OUT.wav  write the output to a WAV file instead of playing it\n"
           "                    (16-bit stereo, 44100 Hz; - writes it to standard output)\n"
           "  --seconds S       length of the rendering in seconds, e.g. 2.5 (default: one\n"
           "                    pass of the song, until it comes back to a row it played;\n"
           "                    at most an hour)\n"
           "  --solo CHANNEL    hear only this channel (counted from 1, as trackers show them)\n"
           "  --mute LIST       leave these channels out of the mix, e.g. 1 or 2,5,7\n"
           "                    (the song still plays them; they are only not heard)\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n";
}

// The version is joined to the string at compile time; nothing is built at run time.
const char* VersionText() { return "guntavel " GUNTAVEL_VERSION "\n"; }

/*
 * Carries plain lyrics through one run of the program. ReadLyrics reads the lyrics and turns them
 * into syllable lines before the song loads. GiveModuleAVoice may then replace a file module's
 * bytes so that a chosen channel carries the stored song's voice. Once the song is loaded,
 * SingLyricsRun places the syllables on the voice channel, keeps the letter text and karaoke in
 * the LyricsRun and writes the requested output files. StoredSongKaraoke instead builds the
 * karaoke for the stored song's own words. Each failure comes back as a one-line message for the
 * caller to print.
 */
#include "app/lyrics_run.h"

#include <cstdio>

#include "app/input_file.h"
#include "app/output_file.h"
#include "data/embedded.h"
#include "letters/sing.h"
#include "letters/speech.h"
#include "letters/voice_graft.h"

namespace {

// Uses the same chunked, size-capped read as ReadInputFile, but on standard input, which is
// neither opened nor closed here. Bytes are appended, so the caller passes an empty vector.
bool ReadStandardInput(std::vector<std::uint8_t>& bytes, std::string& error) {
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > MaxInputFileBytes) {
            error = "file too large";
            return false;
        }
        if (n < sizeof chunk) break;
    }
    if (!std::ferror(stdin)) return true;
    error = "read error";
    return false;
}

std::string LanguageOf(const CliOptions& options) {
    // Without --language, DefaultLanguage is used, both to open the speech library and to cut the
    // syllables.
    return options.language.empty() ? std::string(DefaultLanguage) : options.language;
}

std::string NameOf(const std::string& path) { return path == "-" ? "standard input" : path; }

std::int32_t VoiceChannelOf(const CliOptions& options, const Song* song) {
    // --voice-channel counts from 1 and becomes 0-based here. Without it, FindVoiceChannel
    // chooses, and a negative result means the song has no voice.
    return options.voiceChannel > 0 ? options.voiceChannel - 1 : FindVoiceChannel(song);
}

}  // namespace

bool ReadLyrics(const CliOptions& options, LyricsRun& run, std::string& error, int& exitCode) {
    // Every failure below exits with the input error status, except an unknown language, which is
    // the command line's fault.
    exitCode = ExitInputError;
    std::vector<std::uint8_t> bytes;
    std::string reason;
    const bool read = options.lyricsPath == "-" ? ReadStandardInput(bytes, reason) : ReadInputFile(options.lyricsPath, bytes, reason);
    if (!read) {
        error = "cannot read " + NameOf(options.lyricsPath) + ": " + reason;
        return false;
    }
    const std::vector<LyricText> texts = SplitLyrics(std::string(bytes.begin(), bytes.end()));
    if (texts.empty()) {
        error = NameOf(options.lyricsPath) + ": no words to sing";
        return false;
    }
    // On failure OpenSpeech leaves its own message in `error`.
    const SpeechStatus status = OpenSpeech(LanguageOf(options), error);
    if (status != SpeechStatus::Ready) {
        if (status == SpeechStatus::UnknownLanguage) exitCode = ExitUsageError;
        return false;
    }
    run.lines = SyllablesOfLyrics(texts, LanguageOf(options));
    if (!run.lines.empty()) return true;
    error = NameOf(options.lyricsPath) + ": no word could be read as sounds";
    return false;
}

bool GiveModuleAVoice(const CliOptions& options, std::vector<std::uint8_t>& songFile, std::string& error) {
    if (options.voiceChannel <= 0) return true;
    std::vector<std::uint8_t> grafted;
    const std::span<const std::uint8_t> singer(embeddedSong, static_cast<std::size_t>(embeddedSongSize));
    // GraftVoice takes the channel counted from 0, so the command line's 1 becomes 0.
    if (!GraftVoice(singer, songFile, options.voiceChannel - 1, grafted, error)) {
        error = options.songPath + ": " + error;
        return false;
    }
    // The module's bytes are replaced only on success; a failed graft leaves `songFile` as it was
    // read.
    songFile = std::move(grafted);
    return true;
}

bool SingLyricsRun(const CliOptions& options, Song* song, const std::vector<std::uint8_t>& songFile, LyricsRun& run,
                   std::string& error) {
    const std::int32_t channel = VoiceChannelOf(options, song);
    if (channel < 0) {
        error = "the song has no voice (no notes play instrument 24); give --voice-channel N";
        return false;
    }
    SungLyrics sung;
    if (!SingLyrics(song, channel, run.lines, sung, error)) return false;
    run.letterText.assign(sung.letterText.begin(), sung.letterText.end());
    run.karaoke = std::move(sung.karaoke);
    run.karaokeKnown = true;
    // The letter text is written only after singing has succeeded, and the module only after that,
    // so a failed --letters-out write leaves no module written.
    if (!options.lettersOutPath.empty() && !WriteOutputFile(options.lettersOutPath, run.letterText, error)) {
        error = "cannot write " + options.lettersOutPath + ": " + error;
        return false;
    }
    // `songFile` holds the bytes the song was loaded from, which are the grafted module when
    // --voice-channel was given.
    if (!options.songOutPath.empty() && !WriteOutputFile(options.songOutPath, songFile, error)) {
        error = "cannot write " + options.songOutPath + ": " + error;
        return false;
    }
    return true;
}

bool StoredSongKaraoke(Song* song, Karaoke& karaoke) {
    const std::string words(reinterpret_cast<const char*>(embeddedWords), static_cast<std::size_t>(embeddedWordsSize));
    const std::int32_t channel = FindVoiceChannel(song);
    // ShowLyrics runs only when the stored song has a voice channel; otherwise the karaoke stays
    // unknown.
    return channel >= 0 && ShowLyrics(song, channel, HyphenatedLyrics(words), karaoke);
}

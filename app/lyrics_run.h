// Plain lyrics for one run of the program: read, turned into syllables by
// the speech library, given to the notes of the voice and placed as a
// letter text; on request a module from a file first gets the stored song's
// voice. The karaoke model for the status line comes along.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"
#include "letters/karaoke.h"
#include "module/song.h"

struct LyricsRun {
    std::vector<LyricLine> lines;
    std::vector<std::uint8_t> letterText;
    Karaoke karaoke;
    bool karaokeKnown = false;
};

// Reads the lyrics (a file or standard input) and cuts them into syllables.
// False with `exitCode` and a one-line `error`.
bool ReadLyrics(const CliOptions& options, LyricsRun& run, std::string& error, int& exitCode);

// With --voice-channel: replaces the module's bytes by the module with the
// stored song's voice on that channel.
bool GiveModuleAVoice(const CliOptions& options, std::vector<std::uint8_t>& songFile, std::string& error);

// Places the lyrics on the loaded song's voice and writes what --letters-out
// and --song-out ask for (only once everything has succeeded).
bool SingLyricsRun(const CliOptions& options, Song* song, const std::vector<std::uint8_t>& songFile, LyricsRun& run,
                   std::string& error);

// The stored song's own words, for the status line.
bool StoredSongKaraoke(Song* song, Karaoke& karaoke);

// Lyrics to a singing song: learns the song's letter timing, finds the
// melody of the voice channel, gives every note its syllable, places the
// letters and checks what the voice will sing on every pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "letters/heard.h"
#include "letters/karaoke.h"
#include "letters/lyrics.h"
#include "module/song.h"

inline constexpr std::int32_t LearntPasses = 3;            // the first pass and two later ones
inline constexpr std::int64_t MostLearntTicks = 100000;    // a song that never comes back: ~33 min at 125 BPM
inline constexpr std::uint8_t MelodyInstrumentNumber = 24;  // "melodi", as pattern cells name it
// Notes without a syllable of the lyrics are sung on this neutral vowel
// (the vowel of "the").
inline constexpr char NeutralVowel = '2';

struct SungLyrics {
    std::string letterText;            // the text the letter track reads, laid out as --text reads it
    Karaoke karaoke;
    std::vector<SungCheck> passes;     // what the voice sings on each learnt pass
    std::vector<std::string> meant;    // per note: the syllable's letters (the neutral vowel where none)
    std::vector<std::string> placed;   // per note: the letters placed (a syllable too long for its note is shortened)
};

// The first channel whose notes name the melody instrument; -1 when none.
std::int32_t FindVoiceChannel(const Song* song);

// False with a one-line reason: a channel outside the song or without
// notes, or lyrics longer than the melody.
bool SingLyrics(Song* song, std::int32_t voiceChannel, const std::vector<LyricLine>& lines, SungLyrics& out,
                std::string& error);

// The karaoke model alone, for lyrics that are only shown (the stored
// song's own words): no letters are placed.
bool ShowLyrics(Song* song, std::int32_t voiceChannel, const std::vector<LyricLine>& lines, Karaoke& karaoke);

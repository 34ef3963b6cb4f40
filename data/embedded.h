// The song, the letter text and the song's words compiled into the program.
#pragma once

#include <cstdint>

extern const std::uint8_t embeddedSong[];
extern const std::int32_t embeddedSongSize;
extern const std::uint8_t embeddedText[];
extern const std::int32_t embeddedTextSize;
// The words the stored song sings, syllables marked by hyphens, one phrase
// a line (for the lyric shown on the status line).
extern const std::uint8_t embeddedWords[];
extern const std::int32_t embeddedWordsSize;

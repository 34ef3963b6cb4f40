// The song and the letter text compiled into the program.
#pragma once

#include <cstdint>

extern const std::uint8_t embeddedSong[];
extern const std::int32_t embeddedSongSize;
extern const std::uint8_t embeddedText[];
extern const std::int32_t embeddedTextSize;

// The codes a pattern cell uses, as the loader stores them: shared by row
// processing and by everything that reads a song's cells to learn its notes.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t HighestNote = 96;   // notes are 1..96 (C-0..B-7)
inline constexpr std::uint8_t KeyOffNote = 255;   // the file's note 97, as loaded
inline constexpr std::uint8_t TonePortamentoEffect = 0x03;
inline constexpr std::uint8_t TonePortamentoSlideEffect = 0x05;  // tone portamento + volume slide
inline constexpr std::uint8_t KeyOffEffect = 0x14;               // Kxx
inline constexpr std::uint8_t VolumeColumnPortamento = 0xF0;     // high nibble of the volume column

// The letter track: two letters of the text per row switch the melody and
// phoneme channels onto the phoneme instrument whose name holds the letter.
#pragma once

#include <cstdint>
#include <span>

#include "module/song.h"

inline constexpr std::int32_t LetterBufferSize = 1000000;

extern std::uint8_t letterBuffer[LetterBufferSize];
extern std::uint8_t currentLetter;

// Fills letterBuffer from a text: every byte whose signed value is above 0x20
// is kept, the rest dropped; the rest of the buffer is zeroed. Returns the
// number of letters kept (at most the buffer size).
std::int32_t PrepareLetterText(std::span<const std::uint8_t> text);

std::int32_t LetterIndex(const Song* song);
std::uint8_t LetterAt(std::int32_t index);
void LetterTrackTick(Song* song);

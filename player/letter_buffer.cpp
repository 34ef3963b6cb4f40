// The letter buffer: the sung text with everything but printable 7-bit
// characters taken out. Written once before playback, read by the letter
// track on every tick.
#include <algorithm>

#include "player/letter_track.h"

std::uint8_t letterBuffer[LetterBufferSize];

// The buffer starts zeroed and holds zeros past the last text prepared, so
// only what that text used needs clearing: the untouched rest of the megabyte
// never becomes resident memory.
static std::int32_t lettersInUse = 0;

std::int32_t PrepareLetterText(std::span<const std::uint8_t> text) {
    std::int32_t count = 0;
    for (const std::uint8_t byte : text) {
        if (count == LetterBufferSize) break;  // a longer text keeps its first letters
        // Read as a signed byte: spaces, line ends, control bytes and every
        // byte from 0x80 up are dropped; no case folding here.
        if (static_cast<std::int8_t>(byte) > 0x20) letterBuffer[count++] = byte;
    }
    if (lettersInUse > count) std::fill(letterBuffer + count, letterBuffer + lettersInUse, std::uint8_t{0});
    lettersInUse = count;
    return count;
}

std::uint8_t LetterAt(std::int32_t index) {
    if (index < 0 || index >= LetterBufferSize) return 0;
    return letterBuffer[index];
}

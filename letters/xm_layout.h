// Where the parts of an XM file lie: the header, every stored pattern
// (unpacked), and the byte extent of every instrument with its sample
// headers and data. Read with a bounds check on every byte, so any file,
// damaged or not, is either described or refused with a one-line reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "letters/xm_bytes.h"
#include "module/song.h"

inline constexpr std::size_t XmHeaderSizeAt = 60;
inline constexpr std::size_t XmInstrumentCountAt = 72;
inline constexpr std::uint32_t XmStandardHeaderSize = 276;  // fields and the 256-entry order table

struct XmPatternCells {
    std::uint16_t rows = 0;
    std::vector<PatternCell> cells;  // rows x channels, row by row; none when the pattern stores no data
};

struct XmInstrumentExtent {
    std::size_t start = 0;
    std::size_t end = 0;             // one past the last byte of its sample data
    bool oddSixteenBitData = false;  // a 16-bit sample stored in an odd number of bytes
};

struct XmLayout {
    std::size_t headerEnd = 0;      // past the header and its full order table
    std::size_t patternsStart = 0;  // 60 + the stored header size
    std::uint16_t channelCount = 0;
    std::uint16_t instrumentCount = 0;  // as declared
    std::int32_t playedOrders = 0;      // the song length as the player takes it
    std::array<std::uint8_t, OrderTableSize> orders{};
    std::vector<XmPatternCells> patterns;  // the stored ones
    std::size_t instrumentsStart = 0;
    std::vector<XmInstrumentExtent> instruments;  // the complete ones, in file order
    // The file ends before the declared instruments do: at an instrument's
    // start or inside sample data (never inside a header: that is refused).
    bool instrumentsCut = false;
};

// Describes `bytes` in `layout`; false with a one-line `error` for a file
// that is no XM module or whose headers or patterns do not fit the file.
bool ReadXmLayout(XmBytes bytes, XmLayout& layout, std::string& error);

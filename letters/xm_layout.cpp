// Reading an XM file's layout. Sizes come from the file and are checked
// against it before use. Patterns are found as the format lays them out (a
// header of its stored length, then its stored packed size); instruments
// by their header size, 40 bytes per sample header and the samples' stored
// byte lengths. A file may end inside sample data or before an instrument,
// as truncated old modules do: the loader takes the data present and leaves
// the missing instruments empty, so such a file is described, not refused.
#include "letters/xm_layout.h"

#include <algorithm>
#include <cstring>

#include "letters/xm_pattern_codec.h"
#include "module/xm_format.h"

namespace {

constexpr std::size_t FieldsAt = 64;
constexpr std::size_t OrdersAt = 80;
constexpr std::uint32_t MinPatternHeaderSize = 9;
constexpr std::uint64_t InstrumentFixedSize = 29;    // size, name, type, sample count
constexpr std::uint64_t InstrumentDetailsEnd = 241;  // through the fadeout the loader reads
constexpr std::uint64_t SampleHeaderSize = 40;
constexpr std::uint16_t MaxSamples = 16;
constexpr std::uint8_t SixteenBitType = 0x10;

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

std::string Numbered(const char* what, std::size_t index, const char* rest) {
    return std::string(what) + " " + std::to_string(index + 1) + rest;
}

std::uint16_t Field16(XmBytes bytes, std::size_t at) {
    std::uint16_t value = 0;
    XmReadLe16(bytes, at, value);
    return value;
}

// The player reads the song length as a signed 16-bit number held to the
// order table: values above 32767 play no order at all.
std::int32_t PlayedOrders(std::uint16_t songLength) {
    return std::clamp<std::int32_t>(static_cast<std::int16_t>(songLength), 0, OrderTableSize);
}

// The fixed fields are read where the format puts them, whatever the stored
// header size says; a smaller header size only moves the patterns.
bool ReadHeader(XmBytes bytes, XmLayout& layout, std::uint16_t& patternCount, std::string& error) {
    if (!XmHolds(bytes, 0, XmSignatureLength) || std::memcmp(bytes.data(), XmSignature, XmSignatureLength) != 0) {
        return Fail(error, "not an XM module (no \"Extended Module: \" signature)");
    }
    std::uint32_t headerSize = 0;
    if (!XmReadLe32(bytes, XmHeaderSizeAt, headerSize)) return Fail(error, "the header is cut short");
    layout.patternsStart = XmHeaderSizeAt + static_cast<std::uint64_t>(headerSize);
    const std::uint64_t headerEnd =
        XmHeaderSizeAt + static_cast<std::uint64_t>(std::max(headerSize, XmStandardHeaderSize));
    if (!XmHolds(bytes, 0, headerEnd)) return Fail(error, "the header is cut short");
    layout.headerEnd = static_cast<std::size_t>(headerEnd);
    layout.playedOrders = PlayedOrders(Field16(bytes, FieldsAt));
    layout.channelCount = Field16(bytes, FieldsAt + 4);
    patternCount = Field16(bytes, FieldsAt + 6);
    layout.instrumentCount = Field16(bytes, XmInstrumentCountAt);
    std::copy_n(bytes.begin() + OrdersAt, layout.orders.size(), layout.orders.begin());
    return true;
}

bool ReadPattern(XmBytes bytes, std::size_t& at, std::size_t index, std::uint16_t channels, XmPatternCells& pattern,
                 std::string& error) {
    std::uint32_t headerSize = 0;
    std::uint16_t packedSize = 0;
    if (!XmReadLe32(bytes, at, headerSize) || headerSize < MinPatternHeaderSize || !XmHolds(bytes, at, headerSize)) {
        return Fail(error, Numbered("pattern", index, "'s header is cut short or has a wrong size"));
    }
    XmReadLe16(bytes, at + 5, pattern.rows);
    XmReadLe16(bytes, at + 7, packedSize);
    const std::uint64_t dataAt = at + static_cast<std::uint64_t>(headerSize);
    if (!XmHolds(bytes, dataAt, packedSize)) {
        return Fail(error, Numbered("pattern", index, " runs past the end of the file"));
    }
    at = static_cast<std::size_t>(dataAt + packedSize);
    if (packedSize == 0) return true;  // an empty pattern
    const std::size_t cellCount = static_cast<std::size_t>(pattern.rows) * channels;
    if (!UnpackXmCells(bytes.subspan(static_cast<std::size_t>(dataAt), packedSize), cellCount, pattern.cells)) {
        return Fail(error, Numbered("pattern", index, "'s packed data ends before its last cell"));
    }
    return true;
}

bool ReadPatterns(XmBytes bytes, XmLayout& layout, std::uint16_t patternCount, std::string& error) {
    std::size_t at = layout.patternsStart;
    layout.patterns.resize(patternCount);
    for (std::size_t p = 0; p < patternCount; ++p) {
        if (!ReadPattern(bytes, at, p, layout.channelCount, layout.patterns[p], error)) return false;
    }
    layout.instrumentsStart = at;
    return true;
}

// Sums the stored byte lengths of the sample data and notes an odd length
// of 16-bit data.
std::uint64_t SampleDataBytes(XmBytes bytes, std::uint64_t headersAt, std::uint16_t sampleCount, bool& oddSixteenBit) {
    std::uint64_t total = 0;
    for (std::uint16_t j = 0; j < sampleCount; ++j) {
        const std::uint64_t header = headersAt + j * SampleHeaderSize;
        std::uint32_t length = 0;
        XmReadLe32(bytes, header, length);
        if ((bytes[header + 14] & SixteenBitType) && (length & 1)) oddSixteenBit = true;
        total += length;
    }
    return total;
}

// One instrument from `at`. Its header and sample headers must be in the
// file; its sample data may be cut short by the end of the file.
bool ReadInstrument(XmBytes bytes, std::size_t& at, std::size_t index, XmLayout& layout, std::string& error) {
    std::uint32_t headerSize = 0;
    std::uint16_t sampleCount = 0;
    if (!XmHolds(bytes, at, InstrumentFixedSize)) {
        return Fail(error, Numbered("instrument", index, "'s header is cut short"));
    }
    XmReadLe32(bytes, at, headerSize);
    XmReadLe16(bytes, at + 27, sampleCount);
    if (sampleCount > MaxSamples) return Fail(error, Numbered("instrument", index, " has more than 16 samples"));
    const std::uint64_t needed = sampleCount > 0 ? InstrumentDetailsEnd : InstrumentFixedSize;
    if (headerSize < needed) return Fail(error, Numbered("instrument", index, "'s header size is too small"));
    const std::uint64_t headersAt = at + static_cast<std::uint64_t>(headerSize);
    if (!XmHolds(bytes, at, headerSize + sampleCount * SampleHeaderSize)) {
        return Fail(error, Numbered("instrument", index, "'s header is cut short"));
    }
    XmInstrumentExtent extent{at, 0, false};
    const std::uint64_t dataAt = headersAt + sampleCount * SampleHeaderSize;
    const std::uint64_t dataBytes = SampleDataBytes(bytes, headersAt, sampleCount, extent.oddSixteenBitData);
    if (!XmHolds(bytes, dataAt, dataBytes)) {
        layout.instrumentsCut = true;
        return true;
    }
    extent.end = static_cast<std::size_t>(dataAt + dataBytes);
    layout.instruments.push_back(extent);
    at = extent.end;
    return true;
}

bool ReadInstruments(XmBytes bytes, XmLayout& layout, std::string& error) {
    std::size_t at = layout.instrumentsStart;
    for (std::size_t i = 0; i < layout.instrumentCount && !layout.instrumentsCut; ++i) {
        if (at == bytes.size()) {
            layout.instrumentsCut = true;
            break;
        }
        if (!ReadInstrument(bytes, at, i, layout, error)) return false;
    }
    return true;
}

}  // namespace

bool ReadXmLayout(XmBytes bytes, XmLayout& layout, std::string& error) {
    layout = XmLayout{};
    std::uint16_t patternCount = 0;
    if (!ReadHeader(bytes, layout, patternCount, error)) return false;
    if (!ReadPatterns(bytes, layout, patternCount, error)) return false;
    return ReadInstruments(bytes, layout, error);
}

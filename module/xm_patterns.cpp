// Patterns: each stored pattern is unpacked into its cell grid, and every
// pattern the orders name beyond the stored ones gets 64 empty rows. Memory
// follows the file: a grid with no cells in the file shares one zero grid,
// and a grid the file ends inside keeps only the rows the file reaches.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "module/cell_codes.h"
#include "module/xm_input.h"

namespace {

// No real module comes near this many cells in all its patterns together; a
// file that claims more is refused before the grid is allocated.
constexpr std::int64_t MaxPatternCells = std::int64_t{1} << 24;
constexpr std::int32_t UnstoredPatternRows = 64;
constexpr std::int64_t PatternHeaderBytes = 9;
// The shared grid of empty patterns: 256 rows of 256 channels, more than any
// real module's pattern. Never written, so it stays zero.
constexpr std::int64_t SharedGridCells = 256 * 256;
PatternCell sharedEmptyGrid[SharedGridCells];
constexpr std::uint8_t XmKeyOff = 97;
constexpr std::uint8_t MaxInstrumentNumber = 128;
constexpr std::uint8_t PackedMask = 0x80;

struct PatternHeader {
    std::int32_t rowCount;
    std::uint16_t packedSize;
};

// The 9-byte header: its own length and the packing type are not used.
PatternHeader ReadPatternHeader(XmInput& in) {
    XmRead32(in);
    XmRead8(in);
    PatternHeader header{};
    header.rowCount = XmRead16(in);
    header.packedSize = XmRead16(in);
    return header;
}

// A mask byte (bit 7 set) names the fields that follow; any other byte is
// the note, followed by the four other fields.
void ReadCell(PatternCell& cell, XmInput& in) {
    const std::uint8_t b = XmRead8(in);
    if (b & PackedMask) {
        if (b & 0x01) cell.note = XmRead8(in);
        if (b & 0x02) cell.instrument = XmRead8(in);
        if (b & 0x04) cell.volume = XmRead8(in);
        if (b & 0x08) cell.effect = XmRead8(in);
        if (b & 0x10) cell.parameter = XmRead8(in);
    } else {
        cell.note = b;
        cell.instrument = XmRead8(in);
        cell.volume = XmRead8(in);
        cell.effect = XmRead8(in);
        cell.parameter = XmRead8(in);
    }
    if (cell.note == XmKeyOff) cell.note = KeyOffNote;
    if (cell.instrument > MaxInstrumentNumber) cell.instrument = 0;
}

// Each cell takes exactly the bytes its first byte calls for; the packed
// size does not bound the reading. Once the stream has run dry every further
// cell would read as empty, so the rest of the grid is left as it is.
void UnpackCells(PatternCell* cells, std::int64_t cellCount, XmInput& in) {
    for (std::int64_t i = 0; i < cellCount && !in.exhausted; ++i) ReadCell(cells[i], in);
}

// Counts a grid's cells against the limit for all patterns together.
bool CountCells(std::int64_t cellCount, std::int64_t& cellTotal) {
    cellTotal += cellCount;
    return cellTotal <= MaxPatternCells;
}

// A grid with every row empty takes no memory of its own: the shared zero
// grid when it fits there, else none (a null grid plays as empty rows).
void ShareEmptyGrid(Pattern& pattern, std::int32_t rowCount, std::int32_t channels) {
    const std::int64_t cellCount = static_cast<std::int64_t>(rowCount) * channels;
    pattern.rowCount = rowCount;
    pattern.cells = cellCount > 0 && cellCount <= SharedGridCells ? sharedEmptyGrid : nullptr;
}

// The rows a stored grid keeps. Every cell read takes at least one byte, so
// the stream runs dry within the first bytesLeft + 1 cells; the rows after
// those would stay empty and are not created. Grids up to the shared grid's
// size are always kept whole.
std::int32_t HeldRows(std::int32_t rowCount, std::int32_t channels, std::int64_t bytesLeft) {
    const std::int64_t cellCount = static_cast<std::int64_t>(rowCount) * channels;
    if (cellCount <= SharedGridCells || cellCount <= bytesLeft) return rowCount;
    const std::int64_t reachable = (bytesLeft + 1 + channels - 1) / channels;
    return static_cast<std::int32_t>(std::min<std::int64_t>(rowCount, reachable));
}

bool ReadStoredPattern(Pattern& pattern, XmInput& in, std::int32_t channels, std::int64_t& cellTotal) {
    const PatternHeader header = ReadPatternHeader(in);
    const std::int64_t cellCount = static_cast<std::int64_t>(header.rowCount) * channels;
    if (!CountCells(cellCount, cellTotal)) return false;
    if (header.packedSize == 0 || in.exhausted || cellCount == 0) {
        ShareEmptyGrid(pattern, header.rowCount, channels);
        return true;
    }
    const std::int32_t heldRows = HeldRows(header.rowCount, channels, XmBytesLeft(in));
    const std::int64_t heldCells = static_cast<std::int64_t>(heldRows) * channels;
    pattern.cells = static_cast<PatternCell*>(std::calloc(static_cast<std::size_t>(heldCells), sizeof(PatternCell)));
    if (pattern.cells == nullptr) return false;
    pattern.rowCount = header.rowCount;
    pattern.unheldRows = header.rowCount - heldRows;
    UnpackCells(pattern.cells, heldCells, in);
    return true;
}

// The pattern records to create: every pattern the orders use, and the
// stored ones the stream can reach. Each stored pattern read takes its 9
// header bytes, so the stream runs dry by the one after bytesLeft / 9; the
// records past that stay unread (no rows) and share one record.
std::int32_t HeldPatterns(std::int32_t patternCount, std::int32_t used, std::int64_t bytesLeft) {
    const std::int64_t reachable = bytesLeft / PatternHeaderBytes + 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(patternCount, std::max<std::int64_t>(used, reachable)));
}

}  // namespace

bool ReadXmPatterns(Song* song, XmInput& in, std::int32_t storedPatternCount) {
    const std::int32_t channels = song->channelCount > 0 ? song->channelCount : 0;
    const std::int32_t used = song->usedPatternCount;
    const std::int32_t patternCount = storedPatternCount > used ? storedPatternCount : used;
    // The unstored patterns' cells count from the start, so a file that asks
    // for too many fails before anything is unpacked.
    std::int64_t cellTotal = 0;
    if (used > storedPatternCount) {
        cellTotal = static_cast<std::int64_t>(used - storedPatternCount) * UnstoredPatternRows * channels;
        if (cellTotal > MaxPatternCells) return false;
    }
    if (patternCount > 0) {
        const std::int32_t held = HeldPatterns(patternCount, used, XmBytesLeft(in));
        auto* records = static_cast<Pattern*>(std::calloc(static_cast<std::size_t>(held), sizeof(Pattern)));
        if (records == nullptr) return false;
        song->patterns.records = records;
        song->patterns.held = held;
    }
    song->patternCount = patternCount;
    // Once the stream has run dry every further header reads as 0 rows: the
    // zeroed records already say that.
    // The stream runs dry before the held records run out (see HeldPatterns).
    Pattern* records = song->patterns.records;
    const std::int32_t held = song->patterns.held;
    for (std::int32_t p = 0; p < storedPatternCount && p < held && !in.exhausted; ++p) {
        if (!ReadStoredPattern(records[p], in, channels, cellTotal)) return false;
    }
    for (std::int32_t p = storedPatternCount; p < used; ++p) ShareEmptyGrid(records[p], UnstoredPatternRows, channels);
    return true;
}

void FreeXmPatterns(Song* song) {
    if (song->patterns.records != nullptr) {
        const std::int32_t held = std::min(song->patternCount, song->patterns.held);
        for (std::int32_t p = 0; p < held; ++p) {
            if (song->patterns.records[p].cells != sharedEmptyGrid) std::free(song->patterns.records[p].cells);
        }
    }
    std::free(song->patterns.records);
    song->patterns = PatternTable{};
}

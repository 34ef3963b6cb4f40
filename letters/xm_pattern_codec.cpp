// Packed cells: a first byte with bit 7 set is a mask naming the fields that
// follow (note, instrument, volume, effect, parameter: bits 0-4); any other
// first byte is the note, and the four other fields follow it.
#include "letters/xm_pattern_codec.h"

#include <array>

namespace {

constexpr std::uint8_t PackedMask = 0x80;
constexpr std::uint8_t AllFields = 0x1F;

std::array<std::uint8_t*, 5> Fields(PatternCell& cell) {
    return {&cell.note, &cell.instrument, &cell.volume, &cell.effect, &cell.parameter};
}

std::array<std::uint8_t, 5> FieldValues(const PatternCell& cell) {
    return {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
}

// Reads one cell from `at`, advancing it; false when the data runs out.
bool UnpackCell(XmBytes packed, std::size_t& at, PatternCell& cell) {
    if (at >= packed.size()) return false;
    const std::uint8_t first = packed[at++];
    const std::uint8_t mask = (first & PackedMask) ? first : AllFields;
    std::array<std::uint8_t*, 5> fields = Fields(cell);
    std::size_t k = 0;
    if (!(first & PackedMask)) {
        cell.note = first;
        k = 1;
    }
    for (; k < fields.size(); ++k) {
        if (!(mask & (1u << k))) continue;
        if (at >= packed.size()) return false;
        *fields[k] = packed[at++];
    }
    return true;
}

std::uint8_t MaskOf(const PatternCell& cell) {
    const std::array<std::uint8_t, 5> values = FieldValues(cell);
    std::uint8_t mask = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k] != 0) mask = static_cast<std::uint8_t>(mask | (1u << k));
    }
    return mask;
}

}  // namespace

bool UnpackXmCells(XmBytes packed, std::size_t cellCount, std::vector<PatternCell>& cells) {
    // Every cell takes at least one byte: a count the data cannot hold is
    // refused before anything is allocated.
    if (cellCount > packed.size()) return false;
    cells.assign(cellCount, PatternCell{});
    std::size_t at = 0;
    for (PatternCell& cell : cells) {
        if (!UnpackCell(packed, at, cell)) return false;
    }
    return true;
}

void PackXmCells(const std::vector<PatternCell>& cells, std::vector<std::uint8_t>& out) {
    for (const PatternCell& cell : cells) {
        const std::uint8_t mask = MaskOf(cell);
        const std::array<std::uint8_t, 5> values = FieldValues(cell);
        // The plain form needs a note byte without bit 7.
        const bool plain = mask == AllFields && !(cell.note & PackedMask);
        if (!plain) out.push_back(static_cast<std::uint8_t>(PackedMask | mask));
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (plain || (mask & (1u << k))) out.push_back(values[k]);
        }
    }
}

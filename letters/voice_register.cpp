// One shift for the whole channel keeps the melody's shape and its place in
// the harmony; octaves only, so every note keeps its name. The median (the
// lower one of an even count) follows where the melody mostly sits, without
// being pulled by a few far notes.
#include "letters/voice_register.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "letters/graft_cells.h"

namespace {

constexpr std::int32_t Octave = 12;

template <typename Visit>
void ForEachPlayedNote(const XmLayout& layout, std::int32_t channel, Visit visit) {
    for (std::int32_t o = 0; o < layout.playedOrders; ++o) {
        const std::uint8_t number = layout.orders[static_cast<std::size_t>(o)];
        if (number >= layout.patterns.size()) continue;  // an unstored pattern plays as empty rows
        const XmPatternCells& pattern = layout.patterns[number];
        if (pattern.cells.empty()) continue;
        for (std::size_t row = 0; row < pattern.rows; ++row) {
            const PatternCell& cell = pattern.cells[row * layout.channelCount + static_cast<std::size_t>(channel)];
            if (IsPlayableNote(cell.note)) visit(cell.note);
        }
    }
}

std::int32_t LowerMedian(std::vector<std::uint8_t>& notes) {
    const auto middle = notes.begin() + static_cast<std::ptrdiff_t>((notes.size() - 1) / 2);
    std::nth_element(notes.begin(), middle, notes.end());
    return *middle;
}

}  // namespace

std::int64_t CountPlayedNotes(const XmLayout& layout, std::int32_t channel) {
    std::int64_t count = 0;
    ForEachPlayedNote(layout, channel, [&count](std::uint8_t) { ++count; });
    return count;
}

std::int32_t VoiceOctaveShift(const XmLayout& layout, std::int32_t channel) {
    std::vector<std::uint8_t> notes;
    ForEachPlayedNote(layout, channel, [&notes](std::uint8_t note) { notes.push_back(note); });
    if (notes.empty()) return 0;
    const std::int32_t distance = VoiceCentreNote - LowerMedian(notes);
    // floor(distance / 12) and the octave above it are the two candidates.
    const std::int32_t below = (distance >= 0 ? distance : distance - (Octave - 1)) / Octave * Octave;
    const std::int32_t above = below + Octave;
    const std::int32_t missBelow = std::abs(distance - below);
    const std::int32_t missAbove = std::abs(distance - above);
    if (missBelow != missAbove) return missBelow < missAbove ? below : above;
    return std::abs(below) <= std::abs(above) ? below : above;
}

/*
 * Rewrites single pattern cells for the voice graft. RenumberedCell moves a module cell's
 * instrument up past the 24 grafted instruments, and sends a number the module lacks to one the
 * result also lacks. VoiceCell moves a voice-channel note by octaves and puts it on the melody
 * instrument. Both take the cell by value and return the changed copy.
 */
#include "letters/graft_cells.h"

#include "module/cell_codes.h"

namespace {

constexpr std::int32_t Octave = 12;

bool NamesInstrument(std::uint8_t instrument) { return instrument >= 1 && instrument <= MaxXmInstruments; }

bool IsTonePortamento(const PatternCell& cell) {
    return cell.effect == TonePortamentoEffect || cell.effect == TonePortamentoSlideEffect ||
           (cell.volume & 0xF0) == VolumeColumnPortamento;
}

// The number that plays nothing in the result: past its last instrument,
// held to 128; only a result of exactly 128 instruments has no such number,
// and there the reference is dropped.
std::uint8_t MissingInstrumentNumber(std::uint8_t instrument, std::int32_t moduleInstruments) {
    // Only reached for a number above the module's count. With 50 module instruments, 110 moves to
    // 134, which is too high, and 24 + 50 leaves 128 unused, so it becomes 128. With 104
    // instruments all 128 are taken, so it becomes 0.
    const std::int32_t moved = instrument + GraftedVoiceInstruments;
    if (moved <= MaxXmInstruments) return static_cast<std::uint8_t>(moved);
    if (GraftedVoiceInstruments + moduleInstruments < MaxXmInstruments) return MaxXmInstruments;
    return 0;
}

std::uint8_t ShiftedNote(std::uint8_t note, std::int32_t shift) {
    std::int32_t shifted = note + shift;
    while (shifted > HighestNote) shifted -= Octave;
    while (shifted < 1) shifted += Octave;
    return static_cast<std::uint8_t>(shifted);
}

}  // namespace

bool IsPlayableNote(std::uint8_t note) { return note >= 1 && note <= HighestNote; }

PatternCell RenumberedCell(PatternCell cell, std::int32_t moduleInstruments) {
    if (!NamesInstrument(cell.instrument)) {
        cell.instrument = 0;
    } else if (cell.instrument <= moduleInstruments) {
        cell.instrument = static_cast<std::uint8_t>(cell.instrument + GraftedVoiceInstruments);
    } else {
        cell.instrument = MissingInstrumentNumber(cell.instrument, moduleInstruments);
    }
    return cell;
}

PatternCell VoiceCell(PatternCell cell, std::int32_t shift) {
    // A tone portamento note only sets a glide target, so it does not count as a sound start and
    // gets the melody instrument only if the cell already names an instrument.
    const bool startsSound = IsPlayableNote(cell.note) && !IsTonePortamento(cell);
    if (IsPlayableNote(cell.note)) cell.note = ShiftedNote(cell.note, shift);
    if (NamesInstrument(cell.instrument) || startsSound) {
        cell.instrument = MelodyInstrumentNumber;
    } else {
        cell.instrument = 0;
    }
    return cell;
}

#pragma once

#include <cstdint>

#include "module/song.h"

struct Channel;

// Row processing on the row tick of every row.
void ProcessRow(Song* song);
// The per-note reset an instrument number causes.
void ResetInstrument(Channel& channel, const Sample& sample);
// The volume-column byte on the row tick (v is not 0).
void ApplyVolumeColumn(Channel& channel, std::uint8_t v);
// The pattern that the order table names at an order index, or null when
// there is none (an index outside the song, a pattern number the song does
// not hold).
const Pattern* PatternAtOrder(const Song* song, std::int32_t orderIndex);
// The cell a channel reads at the song's current order and row, or null when
// that row does not exist (it then plays as an empty row).
const PatternCell* CurrentCell(const Song* song, int channel);
// The sample an instrument gives for a note counted from 0 (emptySample for
// map entries of 16 and above and for notes beyond the map).
Sample* SampleForNote(const Instrument& instrument, std::uint8_t note);
// Instrument record for an index, emptyInstrument beyond instrumentCount.
const Instrument& InstrumentAt(const Song* song, std::uint8_t index);

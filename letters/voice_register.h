// The register the phonemes are made for, and the whole-octave shift that
// brings a channel's melody into it.
#pragma once

#include <cstdint>

#include "letters/xm_layout.h"

// A-3, the note the phoneme timbres are designed for: every sample plays at
// the pitch of its note, so only there does each sound keep the resonances
// it was built with (each semitone away moves them all by 6 %).
inline constexpr std::int32_t VoiceCentreNote = 46;

// The notes (C-0..B-7) of `channel` in the patterns the order list plays,
// once per time an order plays them.
std::int64_t CountPlayedNotes(const XmLayout& layout, std::int32_t channel);

// The shift in semitones, a multiple of 12, that brings the median of those
// notes nearest A-3; between two equally near octaves the smaller shift. 0
// when the channel plays no note.
std::int32_t VoiceOctaveShift(const XmLayout& layout, std::int32_t channel);

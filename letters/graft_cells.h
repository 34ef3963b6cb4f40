// What the voice graft does to each pattern cell: the module's instruments
// move up behind the singing song's 24, and the voice channel's cells are
// put on the melody instrument and into the voice's register.
#pragma once

#include <cstdint>

#include "module/song.h"

inline constexpr std::int32_t GraftedVoiceInstruments = 24;  // 23 phonemes, then the melody instrument
inline constexpr std::uint8_t MelodyInstrumentNumber = 24;
inline constexpr std::int32_t MaxXmInstruments = 128;

// A cell of any channel but the voice: instrument k of the module becomes
// k + 24. A number the module has no instrument for stays one the result has
// none for (it plays nothing either way); a byte above 128 is no instrument
// number, as the loader reads it.
PatternCell RenumberedCell(PatternCell cell, std::int32_t moduleInstruments);

// A cell of the voice channel: its note moves by `shift` semitones (a
// multiple of 12; a note that would leave C-0..B-7 stays an octave nearer),
// every instrument number becomes the melody instrument, and so does the
// missing instrument number of a note that starts a sound. A note that only
// sets a tone portamento's target keeps its cell as it is apart from the
// shift: there an instrument number would reset the gliding voice's volume.
PatternCell VoiceCell(PatternCell cell, std::int32_t shift);

// Notes 1..96 (C-0..B-7); 97 is key-off.
bool IsPlayableNote(std::uint8_t note);

// Giving any XM module a voice: the phoneme instruments and the melody
// instrument of a singing song are put in front of the module's own
// instruments, and one channel of the module is turned into the voice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The singing song contributes its first 24 instruments (23 phonemes, then
// "melodi"); they become instruments 1-24 of the result. The module's own
// instruments follow from 25 on, renumbered in every pattern cell, and every
// note of channel `voiceChannel` (0-based) plays "melodi". The result is a
// complete XM file in `out`. On failure `out` is left empty and `error`
// holds a one-line reason (channel outside the module, a channel without
// notes, more than 128 instruments, a module that cannot be read).
//
// What a user hears, and why:
// - Everything but the instruments and the voice channel stays: header,
//   tempo, speed, order list, restart position, flags and frequency table,
//   every effect and volume-column byte of every channel. The module's
//   instruments are copied byte for byte.
// - The letter track switches every channel whose instrument is among the
//   first 24, so no cell of another channel keeps a number there: k becomes
//   k + 24. A number the module has no instrument for becomes one the result
//   has none for (k + 24, held to 128), so it still plays nothing; only in a
//   result of exactly 128 instruments is it dropped. An instrument byte above
//   128 is no number at all, as the loader reads it, and is written as none.
// - On the voice channel every instrument number becomes 24, and every note
//   that starts a sound gets 24 even where it had none: each sung note then
//   starts at the voice's own volume with its key-off lifted, as the stored
//   song's melody does (a volume-column volume or a volume effect on the
//   note still applies). A note that only sets a tone portamento's target
//   (effect 3 or 5, or a volume-column portamento) keeps what it had, since
//   an instrument number there would reset the gliding voice's volume.
//   Key-offs, note-cut and key-off effects, the volume column and every
//   effect, the song's speed and jump effects included, stay as they are.
// - The phonemes are made for a voice on A-3 (their formants move with the
//   pitch, so the nearer A-3 the clearer), while a melody channel may sit
//   anywhere. The voice channel is moved by whole octaves, as one piece, so
//   that the median of the notes the order list plays on it (each time it
//   plays them) lies nearest A-3;
//   between two equally near octaves the smaller move wins. Every note keeps
//   its name and the melody its shape; a note the move would take past B-7
//   or below C-0 stays an octave nearer.
// - A module cut short inside its sample data or before its last instruments
//   (a common fault of old files) is grafted as the loader plays it: the
//   result ends in the same place and loads with the same shortened samples
//   and empty instruments. A module whose header, patterns or instrument
//   headers do not fit its bytes is refused, as is a channel with no notes
//   in the orders the module plays, or one past the 32 the player plays, and
//   a module with more pattern cells than the loader takes.
// - The patterns are read as the format lays them out (each header of its
//   stored length, then its stored packed size) and written back in the
//   plain form every reader agrees on.
bool GraftVoice(std::span<const std::uint8_t> singingSong, std::span<const std::uint8_t> module,
                std::int32_t voiceChannel, std::vector<std::uint8_t>& out, std::string& error);

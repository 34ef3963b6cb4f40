// Small per-channel operations that shape pitch and volume from tick to tick.
#pragma once

#include <cstdint>

#include "module/song.h"

struct Channel;

// The shape of one envelope of an instrument.
struct EnvelopeShape {
    const EnvelopePoint* points;
    std::uint8_t pointCount;
    std::uint8_t sustainPoint;
    std::uint8_t loopStart;
    std::uint8_t loopEnd;
    std::uint8_t type;
};

// The channel's running state for that envelope.
struct EnvelopeCursor {
    std::int32_t* tick;
    std::int32_t* point;
    std::int32_t* fixed;
    std::int32_t* value;
    std::int32_t* slope;
    std::uint8_t* done;
};

EnvelopeShape VolumeEnvelopeOf(const Instrument& instrument);
EnvelopeShape PanningEnvelopeOf(const Instrument& instrument);
EnvelopeCursor VolumeEnvelopeCursor(Channel& channel);
EnvelopeCursor PanningEnvelopeCursor(Channel& channel);

// One tick of an envelope. The shape's points array holds EnvelopeRoom
// entries; point counts and loop points beyond it are never followed.
void EnvelopeStep(Channel& channel, const EnvelopeShape& shape, const EnvelopeCursor& cursor,
                  std::uint8_t requestBit);
// Waveform numbers for WaveformValue. The channel's wave control maps onto
// them differently for vibrato (3 is a square) and tremolo (3 is the sine).
inline constexpr std::int32_t WaveformSine = 0;
inline constexpr std::int32_t WaveformRamp = 1;
inline constexpr std::int32_t WaveformSquare = 2;  // any other number too

std::int32_t WaveformValue(std::int32_t phase, std::int32_t waveform);  // vibrato/tremolo table
void Vibrato(Channel& channel);
void Tremolo(Channel& channel);
void Tremor(Channel& channel);
void TonePortamento(Channel& channel);
void AutoVibrato(Channel& channel, const Instrument& instrument);
std::int32_t AutoVibratoValue(std::int32_t type, std::int32_t position);
// Adds the speed to a vibrato or tremolo phase as a byte, wrapping above 31.
std::int8_t AdvancePhase(std::int8_t phase, std::uint8_t speed);

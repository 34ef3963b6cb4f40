// Per-channel sequencer state: a fixed table of 32 channels. The effects
// leave requests in `flags` for the voice update, the only place where
// channel state reaches a voice.
#pragma once

#include <cstdint>

struct Voice;

// Requests to UpdateVoice, cleared at the start of every tick.
inline constexpr std::uint8_t PitchChanged = 0x01;
inline constexpr std::uint8_t VolumeChanged = 0x02;
inline constexpr std::uint8_t PanningChanged = 0x04;
inline constexpr std::uint8_t NoteStart = 0x08;
inline constexpr std::uint8_t RewindVoice = 0x20;

struct Channel {
    std::uint8_t note;  // pattern note - 1
    std::uint8_t flags;
    Voice* voice;
    std::int32_t period;
    std::int32_t volume;
    std::int32_t panning;
    std::int32_t volumeDelta;
    std::int32_t periodDelta;
    std::int32_t volumeEnvelopeTick;
    std::int32_t volumeEnvelopePoint;
    std::int32_t volumeEnvelopeFixed;  // 16.16
    std::int32_t volumeEnvelopeValue;
    std::int32_t volumeEnvelopeSlope;  // 16.16 per tick
    std::uint8_t volumeEnvelopeDone;
    std::int32_t panningEnvelopeTick;
    std::int32_t panningEnvelopePoint;
    std::int32_t panningEnvelopeFixed;
    std::int32_t panningEnvelopeValue;
    std::int32_t panningEnvelopeSlope;
    std::uint8_t panningEnvelopeDone;
    std::int32_t fadeout;  // 65536 = full
    std::int32_t autoVibratoPos;
    std::int32_t autoVibratoSweep;
    std::uint8_t keyOff;
    std::uint8_t instrument;  // pattern instrument - 1
    std::uint8_t realNote;
    std::int32_t targetPeriod;
    std::uint8_t lastEffect;
    std::int32_t sampleOffsetMemory;
    std::uint8_t portaDownMemory;
    std::uint8_t portaUpMemory;
    std::uint8_t extraFinePortaDownMemory;
    std::uint8_t extraFinePortaUpMemory;
    std::uint8_t volumeSlideMemory;
    std::uint8_t panningSlideMemory;
    std::uint8_t retrigVolume;
    std::uint8_t retrigInterval;
    std::int32_t portaTarget;
    std::uint8_t portaSpeed;
    std::int8_t vibratoPos;
    std::uint8_t vibratoSpeed;
    std::uint8_t vibratoDepth;
    std::int8_t tremoloPos;
    std::uint8_t tremoloSpeed;
    std::uint8_t tremoloDepth;
    std::uint8_t tremorCount;
    std::uint8_t tremorOn;
    std::uint8_t tremorOff;
    std::int32_t loopRow;
    std::int32_t loopCount;
    std::uint8_t waveControl;
    std::uint8_t fineVolumeSlideMemory;
    std::uint8_t finePortaUpMemory;
    std::uint8_t finePortaDownMemory;
};

inline constexpr int ChannelSlots = 32;

extern Channel channelTable[ChannelSlots];

struct Song;
// The channels the sequencer works on: the song's, at most 32.
int ActiveChannelCount(const Song* song);

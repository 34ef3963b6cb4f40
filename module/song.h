// The loaded module and the song's playback state. Plain records: the XM
// reader builds them, the sequencer and the mixer read them. A zero field is
// the meaningful default everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

struct Song;
using TickCallback = void (*)(Song* song);

// Optional supplier of sample data during loading: destination buffer, byte
// count, stored width in bits (8 or 16), instrument index, sample index. It
// writes plain (not delta-coded) signed PCM of that width.
using SampleLoadCallback = void (*)(void* buffer, std::int32_t byteCount, std::int32_t bitsPerSample,
                                    std::int32_t instrumentIndex, std::int32_t sampleIndex);

struct PatternCell {
    std::uint8_t note;        // 0 none, 1..96 notes, 255 key off, other values as read
    std::uint8_t instrument;  // 0 none, 1..128
    std::uint8_t volume;      // volume-column byte as read
    std::uint8_t effect;
    std::uint8_t parameter;
};

// A pattern whose rows are all empty needs no grid of its own: its cells
// point to a shared all-zero grid, or are null when the grid would be larger
// than that. A grid cut short by the end of the file holds only the rows
// the file reached; the rows after them are empty and not stored.
struct Pattern {
    std::int32_t rowCount;
    PatternCell* cells;  // (rowCount - unheldRows) x channelCount, row by row; null: every row empty
    std::int32_t unheldRows = 0;  // the last rows, past the grid: they play as empty rows
};

struct Sample {
    std::int16_t* data;  // length + 8 frames; null when length is 0
    std::uint32_t length;      // frames
    std::uint32_t loopStart;   // frames
    std::uint32_t loopLength;  // frames
    std::uint8_t volume;
    std::int8_t finetune;
    std::int32_t panning;
    std::uint8_t bitsPerSample;
    std::uint8_t loopType;  // 1 none, 2 forward, 4 ping-pong; 0 for emptySample
    std::int8_t relativeNote;
};

inline constexpr std::uint8_t LoopNone = 1;
inline constexpr std::uint8_t LoopForward = 2;
inline constexpr std::uint8_t LoopPingPong = 4;

struct EnvelopePoint {
    std::uint16_t x;  // tick
    std::uint16_t y;  // value 0..64
};

inline constexpr int EnvelopeRoom = 20;
inline constexpr int EnvelopeStoredPoints = 12;
inline constexpr int MaxSamplesPerInstrument = 16;

// Envelope type bits.
inline constexpr std::uint8_t EnvelopeOn = 0x01;
inline constexpr std::uint8_t EnvelopeSustain = 0x02;
inline constexpr std::uint8_t EnvelopeLoop = 0x04;

struct Instrument {
    std::uint8_t name[22];  // not necessarily zero-terminated
    std::uint8_t type;
    std::uint8_t nameTerminator;  // always 0: a full name runs on into `type` and ends here
    std::int32_t sampleCount;
    Sample* samples[MaxSamplesPerInstrument];
    std::uint8_t sampleMap[96];
    EnvelopePoint volumeEnvelope[EnvelopeRoom];
    EnvelopePoint panningEnvelope[EnvelopeRoom];
    std::uint8_t volumePointCount;
    std::uint8_t panningPointCount;
    std::uint8_t volumeSustainPoint;
    std::uint8_t volumeLoopStart;
    std::uint8_t volumeLoopEnd;
    std::uint8_t panningSustainPoint;
    std::uint8_t panningLoopStart;
    std::uint8_t panningLoopEnd;
    std::uint8_t volumeType;
    std::uint8_t panningType;
    std::uint8_t vibratoType;
    std::uint8_t vibratoSweep;
    std::uint8_t vibratoDepth;
    std::uint8_t vibratoRate;
    std::uint16_t fadeout;  // the file's value doubled, 16 bits kept
};

// The records of what a file declares but holds nothing for: an instrument
// without samples (every sample entry the empty sample), a stored pattern
// of no rows. Static lifetime, never written, never released.
extern Instrument unreadInstrument;
extern Pattern unreadPattern;

// A song's instrument or pattern records: `held` records in an array, and
// every index past them reads the shared unread record. A file that declares
// tens of thousands of records it does not contain (or that the player cannot
// address) so costs no memory for them. A table made from a plain array
// holds every index.
template <typename Record, Record* Unread>
struct RecordTable {
    Record* records = nullptr;
    std::int32_t held = 0;

    RecordTable() = default;
    RecordTable(Record* array) : records(array), held(array != nullptr ? INT32_MAX : 0) {}
    Record& operator[](std::int32_t index) const { return index < held ? records[index] : *Unread; }
    bool operator==(std::nullptr_t) const { return records == nullptr; }
};

using InstrumentTable = RecordTable<Instrument, &unreadInstrument>;
using PatternTable = RecordTable<Pattern, &unreadPattern>;

// Bit 0 of Song::flags: linear frequency table (clear: Amiga table).
inline constexpr std::uint16_t SongLinearTable = 0x0001;
inline constexpr std::int32_t OrderTableSize = 256;  // entries of the order list

struct Song {
    PatternTable patterns;
    InstrumentTable instruments;
    std::int32_t samplesLeftInTick;
    std::int32_t samplesPerTick;
    std::int16_t songLength;
    std::int16_t restartPosition;
    std::int16_t channelCount;
    std::int32_t usedPatternCount;
    std::int32_t patternCount;
    std::int16_t instrumentCount;
    std::uint16_t flags;
    std::int16_t defaultSpeed;
    std::int16_t defaultBpm;
    std::uint8_t orders[OrderTableSize];
    std::uint8_t initialGlobalVolume;
    std::int32_t globalVolume;
    std::uint8_t globalVolumeSlideMemory;
    std::int32_t tick;
    std::int32_t speed;
    std::int32_t bpm;
    std::int32_t row;
    std::int32_t orderIndex;
    std::int32_t patternDelayTicks;
    std::int32_t nextRow;
    std::int32_t nextOrder;
    std::int32_t elapsedMs;
    TickCallback tickCallback;
    SampleLoadCallback sampleLoadCallback;
};

// Shared all-zero placeholders for missing samples and out-of-range
// instrument numbers. Static lifetime, never released.
extern Sample emptySample;
extern Instrument emptyInstrument;

// A tiny XM writer for tests: each test describes the few bytes it needs (a
// header, a pattern, an instrument with a sample) and gets a module back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/song.h"

struct XmSample {
    // Plain PCM values; the writer delta-codes them. For 8-bit samples only
    // the low 8 bits of each value are used.
    std::vector<std::int16_t> frames;
    bool sixteenBit = false;
    std::uint32_t loopStart = 0;   // frames
    std::uint32_t loopLength = 0;  // frames
    std::uint8_t loopBits = 0;     // 1 forward, 2 ping-pong, 3 both
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    // When set, these bytes are written as the stored data instead of the
    // delta-coded frames (the header's length still comes from `frames`
    // unless lengthBytesOverride is set).
    std::vector<std::uint8_t> rawData;
    std::int64_t lengthBytesOverride = -1;
    std::int64_t loopStartBytesOverride = -1;
    std::int64_t loopLengthBytesOverride = -1;
};

struct XmEnvelope {
    std::vector<EnvelopePoint> points;
    std::uint8_t sustainPoint = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
    std::uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    std::int32_t pointCountOverride = -1;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::vector<std::uint8_t> sampleMap = std::vector<std::uint8_t>(96, 0);
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::uint16_t fadeout = 0;
    std::uint32_t headerSize = 263;  // 29 when there are no samples, as trackers write
    std::int32_t sampleCountOverride = -1;
};

struct XmPattern {
    std::int32_t rows = 64;
    std::vector<PatternCell> cells;  // rows x channels, row by row; missing cells are empty
    // When set, written as the packed data verbatim (packed size = its length).
    std::vector<std::uint8_t> packedOverride;
    bool writeNoData = false;  // packed size 0, no data
};

struct XmModule {
    std::int32_t channels = 2;
    std::int32_t songLength = -1;  // -1: the number of orders
    std::int32_t restartPosition = 0;
    std::uint16_t flags = 1;  // linear table
    std::int32_t speed = 6;
    std::int32_t bpm = 125;
    std::vector<std::uint8_t> orders = {0};
    std::vector<XmPattern> patterns = {XmPattern{}};
    std::vector<XmInstrument> instruments;
    std::uint32_t headerSize = 276;
    std::int32_t storedPatternCountOverride = -1;
    std::string signature = "Extended Module: ";
};

std::vector<std::uint8_t> WriteXm(const XmModule& module);

// Conveniences for the common shapes.
PatternCell Cell(std::uint8_t note, std::uint8_t instrument = 0, std::uint8_t volume = 0,
                 std::uint8_t effect = 0, std::uint8_t parameter = 0);
// Sets the cell of (row, channel) in a pattern, growing its cell list.
void SetCell(XmPattern& pattern, std::int32_t channels, std::int32_t row, std::int32_t channel,
             PatternCell cell);
// An instrument with one sample mapped to every note.
XmInstrument OneSampleInstrument(const XmSample& sample, const std::string& name = "inst");
// A looped 16-bit sample of n frames holding a simple ramp.
XmSample RampSample(std::uint32_t frames, std::uint8_t loopBits = 1, bool sixteenBit = true);

// Loads module bytes through the memory stream (which keeps pointing at the
// caller's bytes: keep them alive while the song is used). Null on failure.
Song* LoadXmBytes(const std::vector<std::uint8_t>& bytes, SampleLoadCallback callback = nullptr);

// The module as the builder assembles it, and its serialisation in the XM
// layout (little-endian, packed pattern cells, delta-coded sample data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XmCell {
    std::uint8_t note = 0;  // 1..96, 97 = key off
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;  // volume column byte
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
};

inline constexpr std::uint8_t KeyOffNote = 97;
inline constexpr std::uint8_t KeyOffEffect = 0x14;  // Kxx: key-off as an effect

struct XmPattern {
    int rows = 64;
    int channels = 0;
    std::vector<XmCell> cells;  // rows x channels
    XmPattern(int rowCount, int channelCount)
        : rows(rowCount), channels(channelCount), cells(static_cast<std::size_t>(rowCount * channelCount)) {}
    XmCell& At(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
    const XmCell& At(int row, int channel) const {
        return cells[static_cast<std::size_t>(row * channels + channel)];
    }
};

enum class XmLoop : std::uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
    std::string name;
    bool sixteenBit = true;
    std::vector<std::int16_t> frames16;
    std::vector<std::int8_t> frames8;
    XmLoop loop = XmLoop::None;
    std::uint32_t loopStart = 0;   // frames
    std::uint32_t loopLength = 0;  // frames
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::uint32_t FrameCount() const {
        return static_cast<std::uint32_t>(sixteenBit ? frames16.size() : frames8.size());
    }
};

struct XmEnvelopePoint {
    std::uint16_t x;
    std::uint16_t y;
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // at most 12
    std::uint8_t sustainPoint = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
    std::uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

struct XmInstrument {
    std::string name;  // raw bytes, at most 22
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::uint16_t fadeout = 0;
    XmSample sample;  // every instrument of this song has exactly one
};

struct XmModule {
    std::string name;
    int channels = 0;
    int defaultSpeed = 6;
    int defaultBpm = 125;
    bool linearFrequencies = true;
    int restartPosition = 0;
    std::vector<std::uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

std::vector<std::uint8_t> SerialiseXm(const XmModule& module);

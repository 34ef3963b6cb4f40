// Instruments: header, envelopes and auto-vibrato, then the sample headers,
// then each sample's data. Every `samples` entry at or past the instrument's
// sample count points to the shared empty sample.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "module/xm_input.h"

namespace {

constexpr std::int32_t NameAndTypeSize = 23;
// Pattern cells name instruments by a byte; no index past these is ever read.
constexpr std::int32_t AddressableInstruments = 256;

void PointSamplesAtEmpty(Instrument& instrument, std::int32_t from) {
    for (std::int32_t j = from; j < MaxSamplesPerInstrument; ++j) instrument.samples[j] = &emptySample;
}

void ReadEnvelopePoints(EnvelopePoint* points, XmInput& in) {
    for (std::int32_t k = 0; k < EnvelopeStoredPoints; ++k) {
        points[k].x = XmRead16(in);
        points[k].y = XmRead16(in);
    }
}

// An envelope needs two points to be on; more points than the file can
// store are held to 12, and a loop whose ends are not among the points is
// not a loop.
void SanitiseEnvelope(std::uint8_t& pointCount, std::uint8_t& type, std::uint8_t loopStart, std::uint8_t loopEnd) {
    pointCount = std::min<std::uint8_t>(pointCount, EnvelopeStoredPoints);
    if (pointCount < 2) type = 0;
    if (loopStart >= pointCount || loopEnd >= pointCount) type &= static_cast<std::uint8_t>(~EnvelopeLoop);
}

// The fields from offset 29: present only when the instrument has samples.
void ReadInstrumentDetails(Instrument& instrument, XmInput& in) {
    XmRead32(in);  // sample header size: always taken as 40
    XmReadBytes(in, instrument.sampleMap, sizeof instrument.sampleMap);
    ReadEnvelopePoints(instrument.volumeEnvelope, in);
    ReadEnvelopePoints(instrument.panningEnvelope, in);
    instrument.volumePointCount = XmRead8(in);
    instrument.panningPointCount = XmRead8(in);
    instrument.volumeSustainPoint = XmRead8(in);
    instrument.volumeLoopStart = XmRead8(in);
    instrument.volumeLoopEnd = XmRead8(in);
    instrument.panningSustainPoint = XmRead8(in);
    instrument.panningLoopStart = XmRead8(in);
    instrument.panningLoopEnd = XmRead8(in);
    instrument.volumeType = XmRead8(in);
    instrument.panningType = XmRead8(in);
    instrument.vibratoType = XmRead8(in);
    instrument.vibratoSweep = XmRead8(in);
    instrument.vibratoDepth = XmRead8(in);
    instrument.vibratoRate = XmRead8(in);
    instrument.fadeout = static_cast<std::uint16_t>(XmRead16(in) * 2);
    SanitiseEnvelope(instrument.volumePointCount, instrument.volumeType, instrument.volumeLoopStart,
                     instrument.volumeLoopEnd);
    SanitiseEnvelope(instrument.panningPointCount, instrument.panningType, instrument.panningLoopStart,
                     instrument.panningLoopEnd);
}

// The headers lie one after the other. An entry is filled only once its
// record exists, so a failed allocation leaves null entries, which the
// release skips.
bool ReadSampleHeaders(Instrument& instrument, XmInput& in, std::int32_t sampleCount) {
    for (std::int32_t j = 0; j < sampleCount; ++j) {
        auto* sample = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
        if (sample == nullptr) return false;
        instrument.samples[j] = sample;
        ReadXmSampleHeader(sample, in);
    }
    return true;
}

bool ReadSampleData(Song* song, Instrument& instrument, XmInput& in, std::int32_t instrumentIndex) {
    for (std::int32_t j = 0; j < instrument.sampleCount; ++j) {
        if (!ReadXmSampleData(song, instrument.samples[j], in, instrumentIndex, j)) return false;
    }
    return true;
}

// The header size h counts from the instrument's start; the sample headers
// (or, without samples, the next instrument) begin there.
bool ReadInstrument(Song* song, XmInput& in, Instrument& instrument, std::int32_t index) {
    const std::int64_t start = XmTell(in);
    const std::uint32_t headerSize = XmRead32(in);
    std::uint8_t nameAndType[NameAndTypeSize];
    XmReadBytes(in, nameAndType, NameAndTypeSize);
    std::memcpy(instrument.name, nameAndType, sizeof instrument.name);
    instrument.type = nameAndType[NameAndTypeSize - 1];
    const std::int32_t sampleCount = XmRead16(in);
    if (sampleCount > MaxSamplesPerInstrument) return false;
    instrument.sampleCount = sampleCount;
    if (sampleCount > 0) ReadInstrumentDetails(instrument, in);
    XmSeekTo(in, start + headerSize);
    if (!ReadSampleHeaders(instrument, in, sampleCount)) return false;
    PointSamplesAtEmpty(instrument, sampleCount);
    return ReadSampleData(song, instrument, in, index);
}

void FreeSamples(Instrument& instrument) {
    const std::int32_t count = std::clamp(instrument.sampleCount, 0, MaxSamplesPerInstrument);
    for (std::int32_t j = 0; j < count; ++j) {
        Sample* sample = instrument.samples[j];
        if (sample == nullptr || sample == &emptySample) continue;
        std::free(sample->data);
        std::free(sample);
    }
}

// An instrument the player cannot address is still read, so its bytes are
// passed over (and its samples given to the sample-load callback) exactly as
// before, but nothing of it is kept: its index reads the unread record.
bool PassOverInstrument(Song* song, XmInput& in, std::int32_t index) {
    Instrument scratch{};
    const bool read = ReadInstrument(song, in, scratch, index);
    FreeSamples(scratch);
    return read;
}

// An instrument that ends where it began (no samples, a header size of 0)
// is followed by copies of itself: every later one reads the same bytes.
void RepeatInstrument(Instrument* records, std::int32_t index, std::int32_t held) {
    for (std::int32_t i = index + 1; i < held; ++i) records[i] = records[index];
}

}  // namespace

// A declared instrument that the stream holds no byte of is left without
// samples: exactly what reading its all-zero header would give. Records are
// kept only for the indices a pattern cell can name; declared instruments
// past them read as the shared unread record.
bool ReadXmInstruments(Song* song, XmInput& in) {
    const std::int32_t count = song->instrumentCount > 0 ? song->instrumentCount : 0;
    if (count == 0) return true;
    const std::int32_t held = std::min(count, AddressableInstruments);
    auto* records = static_cast<Instrument*>(std::calloc(static_cast<std::size_t>(held), sizeof(Instrument)));
    if (records == nullptr) return false;
    song->instruments.records = records;
    song->instruments.held = held;
    for (std::int32_t i = 0; i < count; ++i) {
        // Once the stream is used up it stays so: every later record is unread.
        if (XmBytesLeft(in) == 0) {
            if (i >= held) break;
            PointSamplesAtEmpty(records[i], 0);
            continue;
        }
        const std::int64_t start = XmTell(in);
        const bool read = i < held ? ReadInstrument(song, in, records[i], i) : PassOverInstrument(song, in, i);
        if (!read) return false;
        if (XmTell(in) == start) {
            RepeatInstrument(records, i, held);
            break;
        }
    }
    return true;
}

void FreeXmInstruments(Song* song) {
    if (song->instruments.records != nullptr) {
        const std::int32_t held = std::min<std::int32_t>(song->instrumentCount, song->instruments.held);
        for (std::int32_t i = 0; i < held; ++i) FreeSamples(song->instruments.records[i]);
    }
    std::free(song->instruments.records);
    song->instruments = InstrumentTable{};
}

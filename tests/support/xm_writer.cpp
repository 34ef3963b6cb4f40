/*
 * Serializes an XmModule into XM file bytes: first the fixed header and order table, then each
 * pattern's header and packed cells, then each instrument's header, its sample headers and its
 * delta-coded sample data. Count and size fields can be overridden through the structures, and
 * header blocks are padded or cut to their stated sizes, so tests can build malformed files as
 * easily as sound ones. LoadXmBytes then feeds such bytes through the memory stream into SongLoad.
 */
#include "xm_writer.h"

#include <algorithm>

#include "module/memory_stream.h"
#include "module/xm_reader.h"

namespace {

void Put8(std::vector<std::uint8_t>& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
// All multi-byte fields are little-endian, so 0x0104 is written as 04 01.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put8(out, v & 0xFF);
    Put8(out, (v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Put8(out, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

std::vector<std::uint8_t> PackPattern(const XmPattern& pattern, std::int32_t channels) {
    std::vector<std::uint8_t> packed;
    for (std::int32_t i = 0; i < pattern.rows * channels; ++i) {
        PatternCell c = i < static_cast<std::int32_t>(pattern.cells.size()) ? pattern.cells[i] : PatternCell{};
        std::uint8_t mask = 0x80;
        if (c.note) mask |= 1;
        if (c.instrument) mask |= 2;
        if (c.volume) mask |= 4;
        if (c.effect) mask |= 8;
        if (c.parameter) mask |= 16;
        // When all five fields are present, the mask byte is left out and the note byte leads.
        // That form is used only when the note's top bit is clear, because a leading byte with bit
        // 7 set is read as a mask. An empty cell becomes the single byte 0x80.
        if (mask == 0x9F && c.note < 0x80) {
            packed.insert(packed.end(), {c.note, c.instrument, c.volume, c.effect, c.parameter});
            continue;
        }
        packed.push_back(mask);
        if (mask & 1) packed.push_back(c.note);
        if (mask & 2) packed.push_back(c.instrument);
        if (mask & 4) packed.push_back(c.volume);
        if (mask & 8) packed.push_back(c.effect);
        if (mask & 16) packed.push_back(c.parameter);
    }
    return packed;
}

std::vector<std::uint8_t> SampleData(const XmSample& s) {
    if (!s.rawData.empty()) return s.rawData;
    std::vector<std::uint8_t> out;
    if (s.sixteenBit) {
        // Each value is stored as its difference from the one before, starting from 0, so frames
        // 10, 15, 12 are written as 10, 5, -3.
        std::int16_t previous = 0;
        for (std::int16_t v : s.frames) {
            Put16(out, static_cast<std::uint16_t>(v - previous));
            previous = v;
        }
    } else {
        std::int8_t previous = 0;
        for (std::int16_t v : s.frames) {
            // 8-bit samples keep only the low byte of each value, and their differences wrap
            // modulo 256.
            auto value = static_cast<std::int8_t>(v);
            Put8(out, static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    return out;
}

void PutEnvelopePoints(std::vector<std::uint8_t>& out, const XmEnvelope& e) {
    // Always writes 12 points of two 16-bit values (48 bytes), zero-filled past the given points.
    for (int i = 0; i < 12; ++i) {
        EnvelopePoint p = i < static_cast<int>(e.points.size()) ? e.points[i] : EnvelopePoint{};
        Put16(out, p.x);
        Put16(out, p.y);
    }
}

void PutInstrument(std::vector<std::uint8_t>& out, const XmInstrument& inst) {
    const std::size_t start = out.size();
    const std::int32_t n = inst.sampleCountOverride >= 0 ? inst.sampleCountOverride
                                                         : static_cast<std::int32_t>(inst.samples.size());
    Put32(out, inst.headerSize);
    PutText(out, inst.name, 22);
    Put8(out, 0);  // type
    Put16(out, static_cast<std::uint32_t>(n));
    if (n > 0) {
        // This is the size of each sample header written below: 4+4+4+1+1+1+1+1+1+22 = 40 bytes.
        Put32(out, 40);
        for (int i = 0; i < 96; ++i) Put8(out, i < static_cast<int>(inst.sampleMap.size()) ? inst.sampleMap[i] : 0);
        PutEnvelopePoints(out, inst.volumeEnvelope);
        PutEnvelopePoints(out, inst.panningEnvelope);
        auto count = [](const XmEnvelope& e) {
            return e.pointCountOverride >= 0 ? static_cast<std::uint32_t>(e.pointCountOverride)
                                             : static_cast<std::uint32_t>(e.points.size());
        };
        Put8(out, count(inst.volumeEnvelope));
        Put8(out, count(inst.panningEnvelope));
        Put8(out, inst.volumeEnvelope.sustainPoint);
        Put8(out, inst.volumeEnvelope.loopStart);
        Put8(out, inst.volumeEnvelope.loopEnd);
        Put8(out, inst.panningEnvelope.sustainPoint);
        Put8(out, inst.panningEnvelope.loopStart);
        Put8(out, inst.panningEnvelope.loopEnd);
        Put8(out, inst.volumeEnvelope.type);
        Put8(out, inst.panningEnvelope.type);
        Put8(out, inst.vibratoType);
        Put8(out, inst.vibratoSweep);
        Put8(out, inst.vibratoDepth);
        Put8(out, inst.vibratoRate);
        // With samples, the header fields end here at 241 bytes, so the default stated size of 263
        // adds 22 zero bytes.
        Put16(out, inst.fadeout);
    }
    // Pad (or cut) the header to its stated size.
    out.resize(start + inst.headerSize, 0);
    // All sample headers are written first, and each sample's data is collected to be appended
    // after the last header.
    std::vector<std::vector<std::uint8_t>> data;
    for (const XmSample& s : inst.samples) {
        const std::uint32_t bytesPerFrame = s.sixteenBit ? 2 : 1;
        data.push_back(SampleData(s));
        const auto pick = [](std::int64_t override, std::uint32_t value) {
            return override >= 0 ? static_cast<std::uint32_t>(override) : value;
        };
        // Lengths and loop bounds are stored in bytes, so 20 16-bit frames give a length of 40. An
        // override replaces the computed value, and with rawData the stored data need not match
        // it.
        Put32(out, pick(s.lengthBytesOverride, static_cast<std::uint32_t>(s.frames.size()) * bytesPerFrame));
        Put32(out, pick(s.loopStartBytesOverride, s.loopStart * bytesPerFrame));
        Put32(out, pick(s.loopLengthBytesOverride, s.loopLength * bytesPerFrame));
        Put8(out, s.volume);
        Put8(out, static_cast<std::uint8_t>(s.finetune));
        // The loop type goes in the low two bits, and bit 4 marks 16-bit data.
        Put8(out, static_cast<std::uint32_t>(s.loopBits & 3) | (s.sixteenBit ? 0x10u : 0u));
        Put8(out, s.panning);
        Put8(out, static_cast<std::uint8_t>(s.relativeNote));
        Put8(out, 0);
        PutText(out, "", 22);
    }
    for (const auto& d : data) out.insert(out.end(), d.begin(), d.end());
}

}  // namespace

std::vector<std::uint8_t> WriteXm(const XmModule& m) {
    std::vector<std::uint8_t> out;
    // The fields of 17 + 20 + 1 + 20 + 2 bytes put the header size field at offset 60.
    PutText(out, m.signature, 17);
    PutText(out, "test module", 20);
    Put8(out, 0x1A);
    PutText(out, "guntavel tests", 20);
    Put16(out, 0x0104);
    Put32(out, m.headerSize);
    const std::int32_t songLength = m.songLength >= 0 ? m.songLength : static_cast<std::int32_t>(m.orders.size());
    Put16(out, static_cast<std::uint32_t>(songLength));
    Put16(out, static_cast<std::uint32_t>(m.restartPosition));
    Put16(out, static_cast<std::uint32_t>(m.channels));
    const std::int32_t stored = m.storedPatternCountOverride >= 0 ? m.storedPatternCountOverride
                                                                 : static_cast<std::int32_t>(m.patterns.size());
    Put16(out, static_cast<std::uint32_t>(stored));
    Put16(out, static_cast<std::uint32_t>(m.instruments.size()));
    Put16(out, m.flags);
    Put16(out, static_cast<std::uint32_t>(m.speed));
    Put16(out, static_cast<std::uint32_t>(m.bpm));
    for (int i = 0; i < 256; ++i) Put8(out, i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);
    // The stated header size counts from offset 60. The default of 276 is the 4-byte size field,
    // eight 16-bit fields and the 256-entry order table, and the block is padded or cut to match.
    out.resize(60 + m.headerSize, 0);
    for (const XmPattern& p : m.patterns) {
        std::vector<std::uint8_t> packed;
        if (!p.writeNoData) packed = !p.packedOverride.empty() ? p.packedOverride : PackPattern(p, m.channels);
        // The pattern header length is 9: the 4-byte length itself, the packing type, the 16-bit
        // row count and the 16-bit packed size.
        Put32(out, 9);
        Put8(out, 0);
        Put16(out, static_cast<std::uint32_t>(p.rows));
        Put16(out, static_cast<std::uint32_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    for (const XmInstrument& inst : m.instruments) PutInstrument(out, inst);
    return out;
}

PatternCell Cell(std::uint8_t note, std::uint8_t instrument, std::uint8_t volume, std::uint8_t effect,
                 std::uint8_t parameter) {
    return PatternCell{note, instrument, volume, effect, parameter};
}

void SetCell(XmPattern& pattern, std::int32_t channels, std::int32_t row, std::int32_t channel, PatternCell cell) {
    const std::size_t index = static_cast<std::size_t>(row * channels + channel);
    // Grows with empty cells up to the index; for example, with 2 channels, row 1 channel 0 is
    // index 2.
    if (pattern.cells.size() <= index) pattern.cells.resize(index + 1);
    pattern.cells[index] = cell;
}

XmInstrument OneSampleInstrument(const XmSample& sample, const std::string& name) {
    XmInstrument inst;
    inst.name = name;
    inst.samples.push_back(sample);
    return inst;
}

XmSample RampSample(std::uint32_t frames, std::uint8_t loopBits, bool sixteenBit) {
    XmSample s;
    s.sixteenBit = sixteenBit;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Values run from -1000 to 999 in a scattered order: i = 1 gives -3 and i = 2 gives 994.
        // 16-bit samples scale by 16 (so -3 becomes -48), and 8-bit ones divide by 8 to fit a
        // signed byte.
        const std::int32_t v = static_cast<std::int32_t>((i * 997u) % 2000u) - 1000;
        s.frames.push_back(static_cast<std::int16_t>(sixteenBit ? v * 16 : v / 8));
    }
    s.loopBits = loopBits;
    // A looped sample loops over its middle half, so 16 frames give a loop start of 4 and a length
    // of 8.
    s.loopStart = loopBits ? frames / 4 : 0;
    s.loopLength = loopBits ? frames / 2 : 0;
    return s;
}

Song* LoadXmBytes(const std::vector<std::uint8_t>& bytes, SampleLoadCallback callback) {
    MemoryStreamSetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    InstallMemoryStream();
    return SongLoad(nullptr, callback);
}

#include "tools/songbuilder/xm_model.h"

namespace {

struct ByteWriter {
    std::vector<std::uint8_t> bytes;
    void U8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void U16(std::uint32_t v) { U8(v & 0xFF); U8((v >> 8) & 0xFF); }
    void U32(std::uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void Text(const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    void PutU32At(std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

void WriteHeader(ByteWriter& out, const XmModule& module) {
    out.Text("Extended Module: ", 17);
    out.Text(module.name, 20);
    out.U8(0x1A);
    out.Text("songbuilder", 20);
    out.U16(0x0104);
    out.U32(20 + 256);  // header size, counted from this field
    out.U16(static_cast<std::uint32_t>(module.orders.size()));
    out.U16(static_cast<std::uint32_t>(module.restartPosition));
    out.U16(static_cast<std::uint32_t>(module.channels));
    out.U16(static_cast<std::uint32_t>(module.patterns.size()));
    out.U16(static_cast<std::uint32_t>(module.instruments.size()));
    out.U16(module.linearFrequencies ? 1 : 0);
    out.U16(static_cast<std::uint32_t>(module.defaultSpeed));
    out.U16(static_cast<std::uint32_t>(module.defaultBpm));
    for (std::size_t i = 0; i < 256; ++i) out.U8(i < module.orders.size() ? module.orders[i] : 0);
}

// A cell with every field present is stored plainly (five bytes); any other
// cell as a presence mask followed by the fields it names.
void WriteCell(ByteWriter& out, const XmCell& cell) {
    const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
    std::uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i] != 0) mask |= static_cast<std::uint8_t>(1 << i);
    if (mask == 0x9F) {
        for (std::uint8_t f : fields) out.U8(f);
        return;
    }
    out.U8(mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i] != 0) out.U8(fields[i]);
}

void WritePattern(ByteWriter& out, const XmPattern& pattern) {
    ByteWriter packed;
    for (const XmCell& cell : pattern.cells) WriteCell(packed, cell);
    out.U32(9);
    out.U8(0);
    out.U16(static_cast<std::uint32_t>(pattern.rows));
    out.U16(static_cast<std::uint32_t>(packed.bytes.size()));
    out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

void WriteEnvelopePoints(ByteWriter& out, const XmEnvelope& envelope) {
    for (std::size_t i = 0; i < 12; ++i) {
        out.U16(i < envelope.points.size() ? envelope.points[i].x : 0);
        out.U16(i < envelope.points.size() ? envelope.points[i].y : 0);
    }
}

void WriteInstrumentHeader(ByteWriter& out, const XmInstrument& instrument) {
    const std::size_t start = out.bytes.size();
    out.U32(0);  // size, patched below
    out.Text(instrument.name, 22);
    out.U8(0);
    out.U16(1);
    out.U32(40);
    for (int note = 0; note < 96; ++note) out.U8(0);
    WriteEnvelopePoints(out, instrument.volumeEnvelope);
    WriteEnvelopePoints(out, instrument.panningEnvelope);
    out.U8(static_cast<std::uint32_t>(instrument.volumeEnvelope.points.size()));
    out.U8(static_cast<std::uint32_t>(instrument.panningEnvelope.points.size()));
    out.U8(instrument.volumeEnvelope.sustainPoint);
    out.U8(instrument.volumeEnvelope.loopStart);
    out.U8(instrument.volumeEnvelope.loopEnd);
    out.U8(instrument.panningEnvelope.sustainPoint);
    out.U8(instrument.panningEnvelope.loopStart);
    out.U8(instrument.panningEnvelope.loopEnd);
    out.U8(instrument.volumeEnvelope.type);
    out.U8(instrument.panningEnvelope.type);
    out.U8(instrument.vibratoType);
    out.U8(instrument.vibratoSweep);
    out.U8(instrument.vibratoDepth);
    out.U8(instrument.vibratoRate);
    out.U16(instrument.fadeout);
    out.U16(0);  // reserved
    for (int i = 0; i < 20; ++i) out.U8(0);
    out.PutU32At(start, static_cast<std::uint32_t>(out.bytes.size() - start));
}

void WriteSampleHeader(ByteWriter& out, const XmSample& sample) {
    const std::uint32_t bytesPerFrame = sample.sixteenBit ? 2 : 1;
    out.U32(sample.FrameCount() * bytesPerFrame);
    out.U32(sample.loopStart * bytesPerFrame);
    out.U32(sample.loopLength * bytesPerFrame);
    out.U8(sample.volume);
    out.U8(static_cast<std::uint8_t>(sample.finetune));
    out.U8(static_cast<std::uint32_t>(sample.loop) | (sample.sixteenBit ? 0x10u : 0u));
    out.U8(sample.panning);
    out.U8(static_cast<std::uint8_t>(sample.relativeNote));
    out.U8(0);
    out.Text(sample.name, 22);
}

// Sample data is stored as differences between successive frames.
void WriteSampleData(ByteWriter& out, const XmSample& sample) {
    if (sample.sixteenBit) {
        std::int16_t previous = 0;
        for (std::int16_t frame : sample.frames16) {
            out.U16(static_cast<std::uint16_t>(frame - previous));
            previous = frame;
        }
        return;
    }
    std::int8_t previous = 0;
    for (std::int8_t frame : sample.frames8) {
        out.U8(static_cast<std::uint8_t>(frame - previous));
        previous = frame;
    }
}

}  // namespace

std::vector<std::uint8_t> SerialiseXm(const XmModule& module) {
    ByteWriter out;
    WriteHeader(out, module);
    for (const XmPattern& pattern : module.patterns) WritePattern(out, pattern);
    for (const XmInstrument& instrument : module.instruments) {
        WriteInstrumentHeader(out, instrument);
        WriteSampleHeader(out, instrument.sample);
        WriteSampleData(out, instrument.sample);
    }
    return out.bytes;
}

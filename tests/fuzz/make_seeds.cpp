// Writes the fuzzers' seed modules: small songs that between them reach the
// corners a hostile file goes for (extreme tempos, loops and jumps, envelopes,
// short and ping-pong sample loops, letters on phoneme instruments). Each is
// written in the playback harness's input form: the module, a letter text and
// the text's length in the last byte; the loader ignores the tail.
//   make_seeds DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "support/xm_writer.h"

namespace {

// Each seed starts from one pattern of the given rows on the given channels. Every SetCell call
// below repeats that channel count as its second argument.
XmModule Base(int channels, int rows) {
    XmModule m;
    m.channels = channels;
    m.patterns = {XmPattern{}};
    m.patterns[0].rows = rows;
    return m;
}

// Besides starting at speed 1 and 255 BPM, the pattern puts cells with the same effect number on
// rows 0, 2, 4 and 6. They alternate between the two channels and carry different parameters, 0x00
// and 0xFF among them.
XmModule TempoExtremes() {
    XmModule m = Base(2, 8);
    m.speed = 1;
    m.bpm = 255;
    m.instruments = {OneSampleInstrument(RampSample(64))};
    SetCell(m.patterns[0], 2, 0, 0, Cell(49, 1, 0, 0x0F, 0x01));
    SetCell(m.patterns[0], 2, 2, 1, Cell(0, 0, 0, 0x0F, 0xFF));
    SetCell(m.patterns[0], 2, 4, 0, Cell(60, 1, 0, 0x0F, 0x20));
    SetCell(m.patterns[0], 2, 6, 1, Cell(0, 0, 0, 0x0F, 0x00));
    return m;
}

XmModule LoopsAndJumps() {
    // Pattern 0 has 8 rows and pattern 1 has 4. The order list 0, 1, 0 plays pattern 0 on both
    // sides of pattern 1, and restart position 1 points at the second entry of that list rather
    // than the first.
    XmModule m = Base(2, 8);
    m.patterns.push_back(XmPattern{});
    m.patterns[1].rows = 4;
    m.orders = {0, 1, 0};
    m.restartPosition = 1;
    m.instruments = {OneSampleInstrument(RampSample(32, 2))};
    SetCell(m.patterns[0], 2, 0, 0, Cell(49, 1, 0, 0x0E, 0x60));
    SetCell(m.patterns[0], 2, 3, 0, Cell(0, 0, 0, 0x0E, 0x62));
    SetCell(m.patterns[0], 2, 4, 1, Cell(0, 0, 0, 0x0E, 0xE3));
    SetCell(m.patterns[0], 2, 5, 1, Cell(0, 0, 0, 0x0D, 0x70));
    SetCell(m.patterns[1], 2, 1, 0, Cell(0, 0, 0, 0x0B, 0x02));
    SetCell(m.patterns[1], 2, 2, 1, Cell(0, 0, 0, 0x0B, 0x00));
    return m;
}

XmModule Envelopes() {
    XmModule m = Base(2, 8);
    XmInstrument inst = OneSampleInstrument(RampSample(128));
    // The sustain and loop fields index these points: sustain on point 1 ({4, 0}), and a loop from
    // point 2 ({8, 64}) to point 3 ({12, 32}). The panning envelope's loop end 1 is its last
    // point.
    inst.volumeEnvelope.points = {{0, 64}, {4, 0}, {8, 64}, {12, 32}};
    inst.volumeEnvelope.type = 0x07;
    inst.volumeEnvelope.sustainPoint = 1;
    inst.volumeEnvelope.loopStart = 2;
    inst.volumeEnvelope.loopEnd = 3;
    inst.panningEnvelope.points = {{0, 0}, {2, 64}};
    inst.panningEnvelope.type = 0x05;
    inst.panningEnvelope.loopEnd = 1;
    inst.fadeout = 0x0FFF;
    inst.vibratoType = 1;
    inst.vibratoSweep = 2;
    inst.vibratoDepth = 15;
    inst.vibratoRate = 63;
    m.instruments = {inst};
    SetCell(m.patterns[0], 2, 0, 0, Cell(49, 1, 0x1F, 0x04, 0xFF));
    SetCell(m.patterns[0], 2, 3, 0, Cell(97, 0, 0, 0x14, 0x01));
    SetCell(m.patterns[0], 2, 5, 1, Cell(30, 1, 0xF3, 0x15, 0x03));
    return m;
}

XmModule SampleLoops() {
    XmModule m = Base(4, 8);
    XmSample single = RampSample(16, 1, false);
    // The 16-frame sample loops over its last frame only: loop start 15 plus length 1 ends exactly
    // at frame 16.
    single.loopStart = 15;
    single.loopLength = 1;
    XmSample pingPong = RampSample(9, 2);
    // The three instruments are numbered 1 to 3 in the cells below, and the third sample is only
    // four frames long.
    m.instruments = {OneSampleInstrument(single), OneSampleInstrument(pingPong), OneSampleInstrument(RampSample(4, 0))};
    SetCell(m.patterns[0], 4, 0, 0, Cell(96, 1, 0, 0x01, 0xFF));
    SetCell(m.patterns[0], 4, 0, 1, Cell(1, 2, 0, 0x09, 0xFF));
    SetCell(m.patterns[0], 4, 1, 2, Cell(49, 3, 0, 0x0E, 0x92));
    SetCell(m.patterns[0], 4, 2, 3, Cell(49, 2, 0, 0x03, 0x01));
    SetCell(m.patterns[0], 4, 4, 1, Cell(0, 0, 0, 0x1B, 0x31));
    return m;
}

// Phoneme instruments by name, then a melody instrument that the letters switch.
XmModule Letters() {
    XmModule m = Base(2, 16);
    const char* names[] = {"a", "ei", "sz", "mn", "lo"};
    for (const char* name : names) m.instruments.push_back(OneSampleInstrument(RampSample(24), name));
    // Padding with copies named "x" up to 23 entries puts the melody at index 23, which is
    // instrument number 24, the one every note below names.
    m.instruments.resize(23, OneSampleInstrument(RampSample(8), "x"));
    m.instruments.push_back(OneSampleInstrument(RampSample(48), "melody"));
    // Notes 40, 42, up to 54 land on the even rows 0 to 14 of channel 0, so each of the eight
    // notes lasts two rows.
    for (int r = 0; r < 16; r += 2) SetCell(m.patterns[0], 2, r, 0, Cell(static_cast<std::uint8_t>(40 + r), 24));
    return m;
}

// The last byte holds only the low 8 bits of the text's length, so the texts passed here all stay
// under 256 bytes. An empty text leaves a single 0 byte after the module.
bool WriteSeed(const std::string& path, const XmModule& module, const std::string& text) {
    std::vector<std::uint8_t> bytes = WriteXm(module);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A short write and a failing close both count as failure, and the file is closed even when
    // the write fell short.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        // Usage errors exit with 2, and write failures with 1.
        return 2;
    }
    const std::string dir = argv[1];
    // The && chain stops at the first seed that cannot be written, so no later file is attempted
    // after a failure.
    const bool ok = WriteSeed(dir + "/tempo-extremes.xm", TempoExtremes(), "la") &&
                    WriteSeed(dir + "/loops-and-jumps.xm", LoopsAndJumps(), "sing along") &&
                    WriteSeed(dir + "/envelopes.xm", Envelopes(), "oh") &&
                    WriteSeed(dir + "/sample-loops.xm", SampleLoops(), "") &&
                    WriteSeed(dir + "/letters.xm", Letters(), "Miles and miles, LOUD and slow");
    if (!ok) std::fprintf(stderr, "make_seeds: cannot write to %s\n", dir.c_str());
    return ok ? 0 : 1;
}

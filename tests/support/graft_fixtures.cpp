/*
 * Builds and inspects songs for the voice graft tests. TinySingingSong describes a module with the
 * test writer's structures and serializes it. LoadedSong owns module bytes, loads a song from them
 * and frees it on destruction. InstrumentDifference checks an instrument's fields group by group
 * in a fixed order and returns a label for the first group that differs, handing each owned sample
 * to SampleDifference.
 */
#include "support/graft_fixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "module/xm_reader.h"

namespace {

const char* const VoiceNames[24] = {"a", "b", "d", "e", "f", "g", "h", "ij", "kcqx", "l", "m", "n", "ow", "p",
                                    "r", "s", "t", "u", "vz", "y", "\xE6" "1", "\xF8" "2", "\xE5" "3", "melodi"};

std::string SampleDifference(const Sample& a, const Sample& b) {
    if (a.length != b.length || a.loopStart != b.loopStart || a.loopLength != b.loopLength ||
        a.loopType != b.loopType) {
        return "sample length or loop";
    }
    if (a.volume != b.volume || a.finetune != b.finetune || a.panning != b.panning ||
        a.relativeNote != b.relativeNote) {
        return "sample volume, tuning or panning";
    }
    // The comparison also covers the eight frames after the data, so padding and loop guard frames
    // count; a zero-length sample skips it, so its data pointer is never read.
    if (a.length > 0 && std::memcmp(a.data, b.data, (a.length + 8) * sizeof(std::int16_t)) != 0) return "sample frames";
    return "";
}

bool SameEnvelope(const EnvelopePoint* a, const EnvelopePoint* b) {
    for (int k = 0; k < EnvelopeRoom; ++k) {
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> TinySingingSong() {
    XmModule song;
    song.channels = 2;
    for (int i = 0; i < 24; ++i) {
        // Frame counts run 16, 18, ... up to 62, and every sample loops forward; even indexes are
        // 16-bit and odd ones 8-bit.
        XmSample sample = RampSample(static_cast<std::uint32_t>(16 + 2 * i), 1, i % 2 == 0);
        sample.relativeNote = 19;
        sample.finetune = 4;
        song.instruments.push_back(OneSampleInstrument(sample, VoiceNames[i]));
    }
    // The 25th instrument has 40 frames, is 16-bit, and has loop bits 0, so it is unlooped.
    song.instruments.push_back(OneSampleInstrument(RampSample(40, 0), "bass"));
    return WriteXm(song);
}

std::vector<std::uint8_t> ReadTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LoadedSong::LoadedSong(std::vector<std::uint8_t> moduleBytes) : bytes(std::move(moduleBytes)) {
    // Loads from the member rather than the argument, since the memory stream keeps reading those
    // bytes while the song is in use.
    song = LoadXmBytes(bytes);
}

LoadedSong::~LoadedSong() {
    if (song != nullptr) SongFree(song);
}

const PatternCell& LoadedSong::CellAt(std::int32_t pattern, std::int32_t row, std::int32_t channel) const {
    // Cells are stored row by row, so with 2 channels, row 3 channel 1 is cell 7; the caller must
    // pass an existing pattern, row and channel.
    return song->patterns[pattern].cells[row * song->channelCount + channel];
}

std::string InstrumentDifference(const Instrument& a, const Instrument& b) {
    if (std::memcmp(a.name, b.name, sizeof a.name) != 0 || a.type != b.type) return "name";
    if (a.sampleCount != b.sampleCount || std::memcmp(a.sampleMap, b.sampleMap, sizeof a.sampleMap) != 0) {
        return "sample count or map";
    }
    if (!SameEnvelope(a.volumeEnvelope, b.volumeEnvelope) || !SameEnvelope(a.panningEnvelope, b.panningEnvelope) ||
        a.volumePointCount != b.volumePointCount || a.panningPointCount != b.panningPointCount ||
        a.volumeType != b.volumeType || a.panningType != b.panningType ||
        a.volumeSustainPoint != b.volumeSustainPoint || a.volumeLoopStart != b.volumeLoopStart ||
        a.volumeLoopEnd != b.volumeLoopEnd) {
        return "envelopes";
    }
    if (a.vibratoType != b.vibratoType || a.vibratoSweep != b.vibratoSweep || a.vibratoDepth != b.vibratoDepth ||
        a.vibratoRate != b.vibratoRate || a.fadeout != b.fadeout) {
        return "auto-vibrato or fadeout";
    }
    // Iterates over a's count only, which the earlier check made equal to b's, capped at the array
    // size.
    for (std::int32_t j = 0; j < a.sampleCount && j < MaxSamplesPerInstrument; ++j) {
        const std::string difference = SampleDifference(*a.samples[j], *b.samples[j]);
        if (!difference.empty()) return difference;
    }
    return "";
}

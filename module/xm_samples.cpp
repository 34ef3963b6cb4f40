// Samples: the 40-byte header with the loop rules, then the stored data,
// turned into delta-decoded 16-bit frames followed by 8 zero frames, with a
// guard frame after the loop for the mixer's interpolation.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "module/xm_input.h"

namespace {

constexpr std::uint8_t TypeForwardLoop = 0x01;
constexpr std::uint8_t TypePingPongLoop = 0x02;
constexpr std::uint8_t TypeSixteenBit = 0x10;
constexpr std::int32_t SampleHeaderTail = 23;  // reserved byte and 22-byte name
constexpr std::uint64_t ZeroFrameBytes = 16;   // 8 frames after the data

// Ping-pong wins when both loop bits are set. An unlooped sample plays its
// whole length as its "loop".
void ApplyLoopType(Sample& sample, std::uint8_t type) {
    sample.loopType = LoopNone;
    sample.bitsPerSample = 8;
    if (type & TypeForwardLoop) sample.loopType = LoopForward;
    if (type & TypePingPongLoop) sample.loopType = LoopPingPong;
    if (type & TypeSixteenBit) sample.bitsPerSample = 16;
    if (sample.loopType == LoopNone) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
}

// 16-bit lengths are stored in bytes; a loop that halves to nothing is no loop.
void ConvertToFrames(Sample& sample) {
    if (sample.bitsPerSample == 16) {
        sample.length >>= 1;
        sample.loopStart >>= 1;
        sample.loopLength >>= 1;
    }
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = LoopNone;
    }
}

// Data that would run past the end of the stream is cut to the whole frames
// the remaining bytes hold, so no buffer is larger than the file justifies.
void CutToStream(Sample& sample, XmInput& in) {
    const std::uint64_t bytesPerFrame = sample.bitsPerSample / 8;
    const auto left = static_cast<std::uint64_t>(XmBytesLeft(in));
    if (sample.length * bytesPerFrame > left) sample.length = static_cast<std::uint32_t>(left / bytesPerFrame);
}

// A loop must lie inside the sample: one starting at or past the end is
// dropped, one running past the end is shortened to end there. The guard
// frame then always lands inside the buffer.
void ClampLoop(Sample& sample) {
    if (sample.loopStart >= sample.length) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = LoopNone;
    } else if (static_cast<std::uint64_t>(sample.loopStart) + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
}

void StoreFrame(std::uint8_t* buffer, std::uint32_t k, std::uint16_t value) {
    const auto frame = static_cast<std::int16_t>(value);
    std::memcpy(buffer + 2 * static_cast<std::size_t>(k), &frame, sizeof frame);
}

// Stored 16-bit data is little-endian whatever the host.
void LittleEndianToFrames(std::uint8_t* buffer, std::uint32_t length) {
    for (std::uint32_t k = 0; k < length; ++k) {
        const std::size_t at = 2 * static_cast<std::size_t>(k);
        StoreFrame(buffer, k, static_cast<std::uint16_t>(buffer[at] | (buffer[at + 1] << 8)));
    }
}

// Each byte becomes the high byte of its frame. Done in place from the last
// frame down, so no byte is overwritten before it is read.
void WidenEightBit(std::uint8_t* buffer, std::uint32_t length) {
    for (std::uint32_t k = length; k-- > 0;) StoreFrame(buffer, k, static_cast<std::uint16_t>(buffer[k] << 8));
}

// A 16-bit accumulator that wraps; on widened 8-bit data this equals
// decoding the bytes with 8-bit wrap and scaling by 256.
void DeltaDecode(std::int16_t* frames, std::uint32_t length) {
    std::uint16_t accumulator = 0;
    for (std::uint32_t k = 0; k < length; ++k) {
        accumulator = static_cast<std::uint16_t>(accumulator + static_cast<std::uint16_t>(frames[k]));
        frames[k] = static_cast<std::int16_t>(accumulator);
    }
}

// The frame after the loop is what interpolation reads at the loop's end:
// the loop's first frame for a forward loop, its last for ping-pong.
void WriteGuardFrame(Sample& sample) {
    const std::uint32_t end = sample.loopStart + sample.loopLength;
    if (sample.loopType == LoopForward) sample.data[end] = sample.data[sample.loopStart];
    if (sample.loopType == LoopPingPong) sample.data[end] = sample.data[end - 1];
}

// Fetches the stored bytes (or the callback's plain PCM, skipping the stored
// bytes) into a zeroed buffer with room for the frames and 8 zero frames.
std::uint8_t* FetchSampleBytes(Song* song, const Sample& sample, XmInput& in, std::int32_t instrumentIndex,
                               std::int32_t sampleIndex) {
    const auto byteCount = static_cast<std::int32_t>(sample.bitsPerSample / 8 * sample.length);
    const std::uint64_t bufferBytes = 2 * static_cast<std::uint64_t>(sample.length) + ZeroFrameBytes;
    if (bufferBytes > SIZE_MAX) return nullptr;
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bufferBytes), 1));
    if (buffer == nullptr) return nullptr;
    if (song->sampleLoadCallback != nullptr) {
        song->sampleLoadCallback(buffer, byteCount, sample.bitsPerSample, instrumentIndex, sampleIndex);
        XmSkip(in, byteCount);
    } else {
        XmReadBytes(in, buffer, byteCount);
        if (sample.bitsPerSample == 16) LittleEndianToFrames(buffer, sample.length);
    }
    return buffer;
}

}  // namespace

void ReadXmSampleHeader(Sample* sample, XmInput& in) {
    sample->length = XmRead32(in);
    sample->loopStart = XmRead32(in);
    sample->loopLength = XmRead32(in);
    sample->volume = XmRead8(in);
    sample->finetune = static_cast<std::int8_t>(XmRead8(in));
    ApplyLoopType(*sample, XmRead8(in));
    ConvertToFrames(*sample);
    sample->panning = XmRead8(in);
    sample->relativeNote = static_cast<std::int8_t>(XmRead8(in));
    XmSkip(in, SampleHeaderTail);
}

// Data from the callback is plain PCM and is not delta-decoded; 8-bit data
// of either origin is widened to 16 bits.
bool ReadXmSampleData(Song* song, Sample* sample, XmInput& in, std::int32_t instrumentIndex,
                      std::int32_t sampleIndex) {
    CutToStream(*sample, in);
    ClampLoop(*sample);
    if (sample->length == 0) return true;
    std::uint8_t* buffer = FetchSampleBytes(song, *sample, in, instrumentIndex, sampleIndex);
    if (buffer == nullptr) return false;
    if (sample->bitsPerSample == 8) WidenEightBit(buffer, sample->length);
    sample->bitsPerSample = 16;
    sample->data = reinterpret_cast<std::int16_t*>(buffer);
    if (song->sampleLoadCallback == nullptr) DeltaDecode(sample->data, sample->length);
    WriteGuardFrame(*sample);
    return true;
}

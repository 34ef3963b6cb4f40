// Loading an XM module into a Song and releasing it again. The reader makes
// one pass from front to back; a wrong signature or an instrument with more
// than 16 samples fails the load, as does a pattern grid too large for any
// real module. Everything else a damaged file holds is read as far as it
// goes: missing bytes read as zero, sample data is cut to the bytes present.
#include "module/xm_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mixer/output.h"
#include "module/xm_format.h"
#include "module/xm_input.h"
#include "player/tick_driver.h"

namespace {

constexpr std::int32_t XmHeaderSizeOffset = 60;
constexpr std::uint8_t InitialGlobalVolume = 64;

// Byte for byte, case included.
bool SignatureMatches(XmInput& in) {
    std::uint8_t signature[XmSignatureLength];
    XmSeekTo(in, 0);
    XmReadBytes(in, signature, XmSignatureLength);
    return std::memcmp(signature, XmSignature, XmSignatureLength) == 0;
}

// Reads the fixed header fields from offset 60; returns the stored pattern
// count, which only the pattern reading needs, and leaves the header size in
// headerSize. The song length is held to the order table.
std::int32_t ReadModuleHeader(Song* song, XmInput& in, std::uint32_t& headerSize) {
    XmSeekTo(in, XmHeaderSizeOffset);
    headerSize = XmRead32(in);
    const auto songLength = static_cast<std::int16_t>(XmRead16(in));
    song->songLength = std::clamp<std::int16_t>(songLength, 0, static_cast<std::int16_t>(OrderTableSize));
    song->restartPosition = static_cast<std::int16_t>(XmRead16(in));
    song->channelCount = static_cast<std::int16_t>(XmRead16(in));
    const std::int32_t storedPatternCount = XmRead16(in);
    song->instrumentCount = static_cast<std::int16_t>(XmRead16(in));
    song->flags = XmRead16(in);
    song->defaultSpeed = static_cast<std::int16_t>(XmRead16(in));
    song->defaultBpm = static_cast<std::int16_t>(XmRead16(in));
    XmReadBytes(in, song->orders, OrderTableSize);
    return storedPatternCount;
}

// 1 + the highest pattern named by the orders in use; entries past the song
// length do not count.
std::int32_t CountUsedPatterns(const Song* song) {
    std::int32_t used = 0;
    for (std::int32_t i = 0; i < song->songLength; ++i) {
        if (song->orders[i] >= used) used = song->orders[i] + 1;
    }
    return used;
}

}  // namespace

Song* SongLoad(const char* name, SampleLoadCallback sampleLoadCallback) {
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (song == nullptr) return nullptr;
    FileHandle* stream = FileOpen(name);
    if (stream == nullptr) {
        std::free(song);
        return nullptr;
    }
    song->sampleLoadCallback = sampleLoadCallback;
    const bool loaded = ReadXm(song, stream);
    FileClose(stream);
    if (!loaded) {
        SongFree(song);
        return nullptr;
    }
    return song;
}

bool ReadXm(Song* song, FileHandle* stream) {
    if (song == nullptr || stream == nullptr) return false;
    XmInput in = XmOpenInput(stream);
    if (!SignatureMatches(in)) return false;
    song->tickCallback = SongTick;
    song->initialGlobalVolume = InitialGlobalVolume;
    std::uint32_t headerSize = 0;
    const std::int32_t storedPatternCount = ReadModuleHeader(song, in, headerSize);
    XmSeekTo(in, XmHeaderSizeOffset + static_cast<std::int64_t>(headerSize));
    song->usedPatternCount = CountUsedPatterns(song);
    if (!ReadXmPatterns(song, in, storedPatternCount)) return false;
    return ReadXmInstruments(song, in);
}

// The mixer thread may be inside a block that reads this song: wait for it
// to leave, stop playback, and only then release the memory.
bool SongFree(Song* song) {
    if (song == nullptr) return false;
    while (RenderBusy()) {
    }
    SongStop(song);
    FreeXmInstruments(song);
    FreeXmPatterns(song);
    std::free(song);
    return true;
}

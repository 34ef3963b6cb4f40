// Shared pieces of the voice graft tests: the singing songs to graft from,
// a loaded song that frees itself, and instrument comparison.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "module/song.h"
#include "support/xm_writer.h"

// The program's stored song.
inline std::span<const std::uint8_t> StoredSingingSong() {
    return {embeddedSong, static_cast<std::size_t>(embeddedSongSize)};
}

// A small singing song for sweeps: the 23 phoneme names and "melodi" with a
// short sample each, then a 25th instrument the graft must leave out.
std::vector<std::uint8_t> TinySingingSong();

std::vector<std::uint8_t> ReadTestFile(const std::string& path);

// A song loaded from bytes it keeps, released at the end of its scope.
struct LoadedSong {
    std::vector<std::uint8_t> bytes;
    Song* song = nullptr;
    explicit LoadedSong(std::vector<std::uint8_t> moduleBytes);
    explicit LoadedSong(std::span<const std::uint8_t> moduleBytes)
        : LoadedSong(std::vector<std::uint8_t>(moduleBytes.begin(), moduleBytes.end())) {}
    ~LoadedSong();
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;
    const PatternCell& CellAt(std::int32_t pattern, std::int32_t row, std::int32_t channel) const;
};

// Empty when equal; otherwise what differs first (name, envelopes, a sample
// field or a sample's frames).
std::string InstrumentDifference(const Instrument& a, const Instrument& b);

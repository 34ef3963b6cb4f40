// Writing 16-bit stereo 44100 Hz PCM as a canonical WAV file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

inline constexpr std::size_t WavHeaderSize = 44;

// The 44-byte RIFF/WAVE header for frameCount stereo 16-bit frames at 44100 Hz.
std::array<std::uint8_t, WavHeaderSize> WavHeader(std::uint32_t frameCount);

// A WAV stream written as it is made. The header with the exact sizes comes
// first (the frame count is known before rendering), so the stream can also
// go to standard output, which cannot be rewound. A file is written under a
// temporary name next to its path and renamed to it once complete, so a
// failure (or a signal that ends the program) never leaves a partial file.
struct WavStream {
    std::FILE* file = nullptr;
    std::string temporaryPath;  // empty for standard output
    std::string path;
    int error = 0;  // errno of the first failed write
};

// The path that names standard output.
inline constexpr const char* StandardOutputPath = "-";

// Opens the stream and writes the header. On failure `error` holds the
// reason and nothing is left behind.
bool WavStreamOpen(WavStream& stream, const std::string& path, std::uint32_t frameCount, std::string& error);
// Appends interleaved samples (little-endian in the file). False after any
// failed write; the first failure is kept for WavStreamFinish.
bool WavStreamWrite(WavStream& stream, std::span<const std::int16_t> samples);
// Flushes and closes; a file is renamed to its path. On any failure so far
// `error` holds the reason and the temporary file is removed.
bool WavStreamFinish(WavStream& stream, std::string& error);
// Closes and removes the temporary file: the rendering did not complete.
void WavStreamAbandon(WavStream& stream);

// The whole file at once, through the same stream.
bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, std::string& error);

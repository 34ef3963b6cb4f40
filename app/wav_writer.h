// Writing 16-bit stereo 44100 Hz PCM as a canonical WAV file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t WavHeaderSize = 44;

// The 44-byte RIFF/WAVE header for frameCount stereo 16-bit frames at 44100 Hz.
std::array<std::uint8_t, WavHeaderSize> WavHeader(std::uint32_t frameCount);

// Writes the header and the interleaved samples (little-endian) to a
// temporary file next to `path` and renames it to `path` once complete, so a
// failure never leaves a partial file behind. On failure `error` holds the
// reason (the system's message) and false is returned.
bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, std::string& error);

#include "app/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t SampleRate = 44100;
constexpr std::uint16_t ChannelCount = 2;
constexpr std::uint16_t BitsPerSample = 16;
constexpr std::uint16_t BlockAlign = ChannelCount * BitsPerSample / 8;
constexpr int TemporaryNameAttempts = 16;

void Put16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out + 2, static_cast<std::uint16_t>(value >> 16));
}

// Opens a new file next to `path` under a name nobody uses, so two renders
// to the same name never write into each other's file. (Checked by name:
// the C library's exclusive-create mode is missing on older runtimes.)
std::FILE* OpenTemporary(const std::string& path, std::string& temporaryPath) {
    const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        temporaryPath = path + ".tmp" + std::to_string((seed + static_cast<unsigned long long>(attempt)) % 1000000007ULL);
        std::error_code ignored;
        if (std::filesystem::exists(temporaryPath, ignored)) continue;
        return std::fopen(temporaryPath.c_str(), "wb");
    }
    errno = EEXIST;
    return nullptr;
}

// The samples in file order: little-endian whatever the machine's order. On
// a little-endian machine that is their order in memory already, so they go
// out as they stand, with no copy.
bool WriteSamples(std::FILE* file, std::span<const std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::size_t bytes = samples.size_bytes();
        return bytes == 0 || std::fwrite(samples.data(), 1, bytes, file) == bytes;
    }
    constexpr std::size_t ChunkSamples = 32768;
    std::vector<std::uint8_t> chunk(ChunkSamples * 2);
    for (std::size_t start = 0; start < samples.size(); start += ChunkSamples) {
        const std::size_t count = std::min(ChunkSamples, samples.size() - start);
        for (std::size_t i = 0; i < count; ++i) Put16(&chunk[i * 2], static_cast<std::uint16_t>(samples[start + i]));
        if (std::fwrite(chunk.data(), 1, count * 2, file) != count * 2) return false;
    }
    return true;
}

}  // namespace

std::array<std::uint8_t, WavHeaderSize> WavHeader(std::uint32_t frameCount) {
    std::array<std::uint8_t, WavHeaderSize> header{};
    const std::uint32_t dataBytes = frameCount * BlockAlign;
    std::memcpy(&header[0], "RIFF", 4);
    Put32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    Put32(&header[16], 16);  // size of the PCM format record
    Put16(&header[20], 1);   // PCM
    Put16(&header[22], ChannelCount);
    Put32(&header[24], SampleRate);
    Put32(&header[28], SampleRate * BlockAlign);
    Put16(&header[32], BlockAlign);
    Put16(&header[34], BitsPerSample);
    std::memcpy(&header[36], "data", 4);
    Put32(&header[40], dataBytes);
    return header;
}

bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, std::string& error) {
    std::string temporaryPath;
    std::FILE* file = OpenTemporary(path, temporaryPath);
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const auto header = WavHeader(static_cast<std::uint32_t>(samples.size() / ChannelCount));
    errno = 0;
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() && WriteSamples(file, samples);
    written = std::fflush(file) == 0 && written;
    const int writeErrno = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        error = std::strerror(writeErrno != 0 ? writeErrno : (errno != 0 ? errno : EIO));
        std::remove(temporaryPath.c_str());
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(temporaryPath, path, renameError);
    if (renameError) {
        error = renameError.message();
        std::remove(temporaryPath.c_str());
        return false;
    }
    return true;
}

/*
 * Streams 16-bit stereo 44100 Hz PCM as a WAV file: the header with exact sizes goes first, then
 * the samples in little-endian order through a 64 KiB stdio buffer. Calls go in this order:
 * WavStreamOpen, any number of WavStreamWrite calls, then WavStreamFinish or WavStreamAbandon. A
 * file target is written under a fresh temporary name and renamed at Finish; while it exists,
 * SIGINT, SIGTERM and SIGHUP go to a handler that deletes it. The errno of the first failed write
 * is kept in the stream, so later writes do nothing and Finish reports that first failure.
 */
#include "app/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/standard_output.h"

namespace {

constexpr std::uint32_t SampleRate = 44100;
constexpr std::uint16_t ChannelCount = 2;
constexpr std::uint16_t BitsPerSample = 16;
// Bytes per frame: 2 channels × 16 bits / 8 = 4.
constexpr std::uint16_t BlockAlign = ChannelCount * BitsPerSample / 8;
constexpr int TemporaryNameAttempts = 16;
// Rendered blocks are a few kilobytes; fewer, larger writes cost less.
constexpr std::size_t WriteBufferBytes = 1 << 16;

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
        // The suffix is the clock count plus the attempt, modulo 1000000007, so each retry tries
        // the next number: a seed of 5 tries .tmp5, then .tmp6, and so on.
        temporaryPath = path + ".tmp" + std::to_string((seed + static_cast<unsigned long long>(attempt)) % 1000000007ULL);
        std::error_code ignored;
        if (std::filesystem::exists(temporaryPath, ignored)) continue;
        return std::fopen(temporaryPath.c_str(), "wb");
    }
    // After sixteen names that already exist, the caller's strerror(errno) reports the name as
    // existing.
    errno = EEXIST;
    return nullptr;
}

// A signal that ends the program while a file is being written removes the
// temporary file first, then takes its usual course.
constexpr int EndingSignals[] = {SIGINT, SIGTERM
#ifdef SIGHUP
                                 , SIGHUP
#endif
};
constexpr std::size_t EndingSignalCount = sizeof EndingSignals / sizeof EndingSignals[0];
using SignalHandler = void (*)(int);
SignalHandler previousHandlers[EndingSignalCount];
// Filled before the handlers are installed, so the handler only reads plain memory; a path of 4096
// bytes or more is not guarded.
char pendingTemporary[4096];
// Nonzero while a temporary path is guarded; ReleaseGuard also uses it to tell whether handlers
// were installed.
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void RemovePendingAndEnd(int signalNumber) {
    if (pendingSet != 0) std::remove(pendingTemporary);
    // Restoring the default action and raising the signal again lets it end the process as it
    // would have without the handler.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void GuardTemporary(const std::string& temporaryPath) {
    // Only one temporary is guarded at a time; a second open stream gets no removal on a signal.
    if (pendingSet != 0 || temporaryPath.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, temporaryPath.c_str(), temporaryPath.size() + 1);
    pendingSet = 1;
    for (std::size_t i = 0; i < EndingSignalCount; ++i) {
        previousHandlers[i] = std::signal(EndingSignals[i], RemovePendingAndEnd);
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (previousHandlers[i] == SIG_IGN) std::signal(EndingSignals[i], SIG_IGN);
    }
}

void ReleaseGuard() {
    if (pendingSet == 0) return;
    for (std::size_t i = 0; i < EndingSignalCount; ++i) {
        // A signal whose handler could not be installed (SIG_ERR) is left as it is.
        if (previousHandlers[i] != SIG_ERR) std::signal(EndingSignals[i], previousHandlers[i]);
    }
    pendingSet = 0;
}

bool WriteBytes(WavStream& stream, const void* bytes, std::size_t count) {
    if (stream.error != 0) return false;
    errno = 0;
    // Zero bytes succeed without calling fwrite; a short write stores errno, or EIO when none was
    // set.
    if (count == 0 || std::fwrite(bytes, 1, count, stream.file) == count) return true;
    stream.error = errno != 0 ? errno : EIO;
    return false;
}

// On a little-endian machine the samples' order in memory is the file's
// order already, so they go out as they stand, with no copy.
bool WriteLittleEndian(WavStream& stream, std::span<const std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) {
        return WriteBytes(stream, samples.data(), samples.size_bytes());
    }
    // On big-endian machines the samples are swapped through an 8 KiB stack chunk of 4096 samples:
    // 10000 samples go out as 4096, 4096 and 1808.
    constexpr std::size_t ChunkSamples = 4096;
    std::uint8_t chunk[ChunkSamples * 2];
    for (std::size_t start = 0; start < samples.size(); start += ChunkSamples) {
        const std::size_t count = std::min(ChunkSamples, samples.size() - start);
        for (std::size_t i = 0; i < count; ++i) Put16(&chunk[i * 2], static_cast<std::uint16_t>(samples[start + i]));
        if (!WriteBytes(stream, chunk, count * 2)) return false;
    }
    return true;
}

bool OpenTarget(WavStream& stream, const std::string& path) {
    stream.path = path;
    stream.temporaryPath.clear();
    // "-" sends output to standard output in binary mode with no temporary name, so Finish neither
    // renames nor removes anything.
    if (path == StandardOutputPath) {
        SetStandardOutputBinary();
        stream.file = stdout;
        return true;
    }
    stream.file = OpenTemporary(path, stream.temporaryPath);
    if (stream.file == nullptr) return false;
    GuardTemporary(stream.temporaryPath);
    return true;
}

// Closes the file (standard output is only flushed); false when buffered
// bytes could not be written.
bool CloseTarget(WavStream& stream) {
    if (stream.file == nullptr) return true;
    errno = 0;
    bool closed = std::fflush(stream.file) == 0;
    if (stream.file != stdout) closed = std::fclose(stream.file) == 0 && closed;
    // An earlier write errno is kept in preference to the close's.
    if (!closed && stream.error == 0) stream.error = errno != 0 ? errno : EIO;
    stream.file = nullptr;
    return closed;
}

void RemoveTemporary(WavStream& stream) {
    if (!stream.temporaryPath.empty()) std::remove(stream.temporaryPath.c_str());
    ReleaseGuard();
}

}  // namespace

std::array<std::uint8_t, WavHeaderSize> WavHeader(std::uint32_t frameCount) {
    std::array<std::uint8_t, WavHeaderSize> header{};
    // For example, 44100 frames give 176400 data bytes and a RIFF size of 176436, which is the 36
    // header bytes after the RIFF size field plus the data.
    const std::uint32_t dataBytes = frameCount * BlockAlign;
    std::memcpy(&header[0], "RIFF", 4);
    Put32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    Put32(&header[16], 16);  // size of the PCM format record
    Put16(&header[20], 1);   // PCM
    Put16(&header[22], ChannelCount);
    Put32(&header[24], SampleRate);
    // Byte rate: 44100 × 4 = 176400 bytes per second.
    Put32(&header[28], SampleRate * BlockAlign);
    Put16(&header[32], BlockAlign);
    Put16(&header[34], BitsPerSample);
    std::memcpy(&header[36], "data", 4);
    Put32(&header[40], dataBytes);
    return header;
}

bool WavStreamOpen(WavStream& stream, const std::string& path, std::uint32_t frameCount, std::string& error) {
    stream.error = 0;
    if (!OpenTarget(stream, path)) {
        error = std::strerror(errno);
        return false;
    }
    std::setvbuf(stream.file, nullptr, _IOFBF, WriteBufferBytes);
    const auto header = WavHeader(frameCount);
    if (WriteBytes(stream, header.data(), header.size())) return true;
    error = std::strerror(stream.error);
    // Closes the file and deletes the temporary, so a failed open leaves no file behind.
    WavStreamAbandon(stream);
    return false;
}

bool WavStreamWrite(WavStream& stream, std::span<const std::int16_t> samples) {
    return WriteLittleEndian(stream, samples);
}

bool WavStreamFinish(WavStream& stream, std::string& error) {
    // A write failure recorded earlier fails Finish even when the close succeeds.
    if (!CloseTarget(stream) || stream.error != 0) {
        error = std::strerror(stream.error);
        RemoveTemporary(stream);
        return false;
    }
    // Standard output has nothing to rename.
    if (stream.temporaryPath.empty()) return true;
    std::error_code renameError;
    std::filesystem::rename(stream.temporaryPath, stream.path, renameError);
    if (renameError) {
        error = renameError.message();
        RemoveTemporary(stream);
        return false;
    }
    // The guard is released only after the rename, so a signal before then still removes the
    // temporary.
    ReleaseGuard();
    return true;
}

void WavStreamAbandon(WavStream& stream) {
    CloseTarget(stream);
    RemoveTemporary(stream);
}

bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, std::string& error) {
    WavStream stream;
    if (!WavStreamOpen(stream, path, static_cast<std::uint32_t>(samples.size() / ChannelCount), error)) return false;
    // The result is not checked here because a failed write is kept in stream.error and reported
    // by WavStreamFinish.
    WavStreamWrite(stream, samples);
    return WavStreamFinish(stream, error);
}

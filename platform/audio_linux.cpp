// The audio output on Linux: ALSA's "default" PCM, 16-bit stereo at exactly
// the mix rate.
//
// ALSA has no buffer that loops by itself, so a writer thread of this layer
// plays the caller's ring: it writes the ring in order, wrapping, for as long
// as the output plays. The device keeps 250 to 500 ms queued, which rides out
// the scheduling stalls of a busy machine; the writer sleeps in poll until
// the device has room for a 250 ms period (or until stop wakes it), so it
// wakes a few times a second: every call into a sound-server plugin costs a
// round trip to the server.
//
// The bytes played come from the device's delay, asked once per write, and
// in between from the monotonic clock: the writer publishes the moment at
// which frame 0 would have played had the stream run without a break, and a
// reading is the frames since then. A reading never goes backwards and never
// passes the frames written, so the caller never rewrites a part of the ring
// the writer has not taken yet; and it stays within a few milliseconds of the
// device, so every block is rewritten long before the writer comes round to
// it again.
#include "platform/audio_linux.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/audio_output.h"
#include "platform/play_clock.h"

namespace {

constexpr unsigned BufferTimeUs = 500000;
constexpr unsigned PeriodTimeUs = 250000;
// A safety net only: the device's descriptors or the stop pipe end a wait.
constexpr int WaitTimeoutMs = 500;
constexpr int RecoverPauseMs = 10;
constexpr int MaxPollDescriptors = 16;
constexpr int Channels = 2;

struct AlsaPlayback {
    snd_pcm_t* pcm = nullptr;
    const std::int16_t* ring = nullptr;
    snd_pcm_uframes_t ringFrames = 0;
    snd_pcm_uframes_t writePosition = 0;  // next ring frame to write
    snd_pcm_uframes_t periodFrames = 0;   // the room the writer waits for
    std::int32_t rate = 0;
    std::atomic<std::uint64_t> framesWritten{0};
    // The monotonic time in microseconds at which frame 0 would have played.
    std::atomic<std::int64_t> playOriginUs{0};
    PlayClock clock;  // the caller's
    std::atomic<bool> stopRequested{false};
    int wakePipe[2] = {-1, -1};  // stop writes a byte to end the writer's wait
    std::thread writer;
    // Counts the caller's position readings. The caller rewrites only frames
    // behind the position it read, and the writer reaches them again only a
    // lap later, long after the next reading: each reading publishes what was
    // rendered before it, and the writer takes it up before every write.
    std::atomic<std::uint64_t> readings{0};
};

AlsaPlayback playback;
std::atomic<std::uint64_t> underrunCount{0};

// alsa-lib reports its errors on stderr unless told otherwise; a player
// without a device simply stays silent.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void PrintAudioStats() { std::fprintf(stderr, "audio underruns: %llu\n", static_cast<unsigned long long>(underrunCount.load())); }

void RegisterStatsAtExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    if (std::getenv("GUNTAVEL_AUDIO_STATS") != nullptr) std::atexit(PrintAudioStats);
}

constexpr snd_pcm_format_t NativeS16 =
    std::endian::native == std::endian::little ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_S16_BE;

// The device must take the mix rate as it is: the ring's timing and the
// position reports are in frames of exactly that rate.
bool SetHardwareParams(snd_pcm_t* pcm, std::int32_t mixRate, snd_pcm_uframes_t& bufferFrames,
                       snd_pcm_uframes_t& periodFrames) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned bufferTime = BufferTimeUs;
    unsigned periodTime = PeriodTimeUs;
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw, NativeS16) < 0) return false;
    if (snd_pcm_hw_params_set_channels(pcm, hw, Channels) < 0) return false;
    if (snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(mixRate), 0) < 0) return false;
    if (snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr) < 0) return false;
    if (snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr) < 0) return false;
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;
    return snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames) >= 0 &&
           snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr) >= 0;
}

// Playback starts once the whole device buffer is queued, so it starts with
// its full margin against stalls.
bool SetSoftwareParams(snd_pcm_t* pcm, snd_pcm_uframes_t bufferFrames, snd_pcm_uframes_t periodFrames) {
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
    if (snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames) < 0) return false;
    if (snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames) < 0) return false;
    return snd_pcm_sw_params(pcm, sw) >= 0;
}

// An underrun leaves a gap in what is heard; the ring's order is kept, the
// stream is prepared again and goes on with the next frame of the ring.
void Recover(snd_pcm_t* pcm, long error) {
    if (error == -EPIPE) {
        underrunCount.store(underrunCount.load() + 1);
        snd_pcm_prepare(pcm);
        return;
    }
    if (snd_pcm_recover(pcm, static_cast<int>(error), 1) < 0) {
        // A device that is gone fails at once every time: do not spin on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(RecoverPauseMs));
    }
}

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Frames played so far: those written minus what the device still holds.
void UpdatePlayed(snd_pcm_t* pcm) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0) return;
    const std::uint64_t written = playback.framesWritten.load(std::memory_order_relaxed);
    const std::uint64_t queued = delay > 0 ? static_cast<std::uint64_t>(delay) : 0;
    const std::uint64_t played = written > queued ? written - queued : 0;
    playback.playOriginUs.store(PlayOriginUs(played, NowUs(), playback.rate), std::memory_order_relaxed);
}

// Writes as much of the ring as the device has room for, in ring order.
void WriteAvailable(snd_pcm_t* pcm) {
    playback.readings.load(std::memory_order_acquire);
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0) return Recover(pcm, room);
    while (room > 0) {
        const snd_pcm_uframes_t untilWrap = playback.ringFrames - playback.writePosition;
        const auto count = std::min(static_cast<snd_pcm_uframes_t>(room), untilWrap);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, playback.ring + playback.writePosition * Channels, count);
        if (written == -EAGAIN) break;
        if (written < 0) return Recover(pcm, written);
        playback.writePosition = (playback.writePosition + static_cast<snd_pcm_uframes_t>(written)) % playback.ringFrames;
        playback.framesWritten.store(playback.framesWritten.load(std::memory_order_relaxed) +
                                         static_cast<std::uint64_t>(written),
                                     std::memory_order_release);
        room -= written;
    }
    UpdatePlayed(pcm);
}

void DrainWakePipe() {
    char bytes[16];
    while (read(playback.wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Sleeps until the device has room for a period (as snd_pcm_wait does, but
// without a time limit) or stop is requested. A device error is left to the
// write that follows, which recovers from it.
void WaitForRoom(snd_pcm_t* pcm) {
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0 || static_cast<snd_pcm_uframes_t>(room) >= playback.periodFrames) return;
    pollfd fds[MaxPollDescriptors + 1];
    int count = snd_pcm_poll_descriptors(pcm, fds, MaxPollDescriptors);
    if (count < 0) count = 0;
    fds[count] = pollfd{playback.wakePipe[0], POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(count + 1), WaitTimeoutMs) <= 0 || count == 0) return;
    // A plugin's descriptors are only understood through the device.
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds, static_cast<unsigned>(count), &events);
}

void WriterLoop() {
    snd_pcm_t* pcm = playback.pcm;
    while (!playback.stopRequested.load()) {
        WaitForRoom(pcm);
        if (playback.stopRequested.load()) break;
        WriteAvailable(pcm);
    }
}

// The writer feeds the device; if it is late the device runs dry, so it asks
// for real-time scheduling like the mixer thread (and does without it when
// refused).
void RaiseWriterPriority(std::thread& thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

bool AlsaOpen(std::int32_t mixRate) {
    RegisterStatsAtExit();
    if (playback.pcm != nullptr || mixRate <= 0) return false;
    snd_lib_error_set_handler(SilentAlsaError);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking: a busy device fails at once instead of hanging.
    const int opened = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    // The parsed configuration files are only needed to open a device; their
    // tree would stay in memory for the whole run.
    snd_config_update_free_global();
    malloc_trim(0);
    if (opened < 0) return false;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (!SetHardwareParams(pcm, mixRate, bufferFrames, periodFrames) ||
        !SetSoftwareParams(pcm, bufferFrames, periodFrames)) {
        snd_pcm_close(pcm);
        return false;
    }
    if (pipe2(playback.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        snd_pcm_close(pcm);
        return false;
    }
    playback.pcm = pcm;
    playback.rate = mixRate;
    playback.periodFrames = periodFrames;
    return true;
}

void AlsaStop() {
    if (playback.writer.joinable()) {
        playback.stopRequested.store(true);
        const char wake = 1;
        if (write(playback.wakePipe[1], &wake, 1) < 0) {
            // The pipe is full: a wake is pending already.
        }
        playback.writer.join();
        DrainWakePipe();
    }
    if (playback.pcm != nullptr) snd_pcm_drop(playback.pcm);
}

void AlsaPlayLoop(const std::int16_t* buffer, std::uint32_t byteCount) {
    AlsaStop();
    const snd_pcm_uframes_t frames = byteCount / (Channels * sizeof(std::int16_t));
    if (playback.pcm == nullptr || buffer == nullptr || frames == 0) return;
    snd_pcm_prepare(playback.pcm);
    playback.ring = buffer;
    playback.ringFrames = frames;
    playback.writePosition = 0;
    playback.framesWritten.store(0);
    playback.playOriginUs.store(NowUs());
    playback.clock = PlayClock{};
    playback.stopRequested.store(false);
    // Fill the device's buffer here, on the caller's thread: the stream has
    // started when this returns, so whatever the caller prints next comes
    // after the first sound.
    WriteAvailable(playback.pcm);
    playback.writer = std::thread(WriterLoop);
    RaiseWriterPriority(playback.writer);
}

// The frames since the published origin, at most the frames written, never
// fewer than the last reading.
std::uint32_t AlsaBytesPlayed() {
    // Only the caller's thread writes the count, so a load and a store suffice.
    playback.readings.store(playback.readings.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    playback.clock.originUs = playback.playOriginUs.load(std::memory_order_relaxed);
    const std::uint64_t written = playback.framesWritten.load(std::memory_order_acquire);
    const std::uint64_t played = ReadPlayClock(playback.clock, NowUs(), playback.rate, written);
    return static_cast<std::uint32_t>(played * Channels * sizeof(std::int16_t));
}

void AlsaClose() {
    AlsaStop();
    if (playback.pcm == nullptr) return;
    snd_pcm_close(playback.pcm);
    close(playback.wakePipe[0]);
    close(playback.wakePipe[1]);
    playback.wakePipe[0] = playback.wakePipe[1] = -1;
    playback.pcm = nullptr;
    playback.ring = nullptr;
}

const AudioOutput alsaOutput{AlsaOpen, AlsaPlayLoop, AlsaBytesPlayed, AlsaStop, AlsaClose};

}  // namespace

std::uint64_t AudioUnderruns() { return underrunCount.load(); }

const AudioOutput& PlatformAudioOutput() { return alsaOutput; }

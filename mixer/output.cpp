// The output device and the mixer thread.
//
// SongPlay renders the whole ring once, hands it to the device as one buffer
// that loops without end and starts MixerThread. The thread looks at the
// device's play position every 5 ms and re-renders every block the play
// cursor has left behind, so the ring always holds about one ring length of
// sound ahead of what is heard. SongStop ends the thread, stops and closes the
// device and releases the buffers.
//
// The two threads share three one-byte flags and nothing else that needs
// care: each flag is written by one side and read by the other with plain
// atomic loads and stores (no lock, no read-modify-write). Everything the
// sequencer and the mixer touch is touched only by the thread that renders.
#include "mixer/output.h"

#include <atomic>
#include <cstdint>

#include "mixer/playback.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "module/stream.h"
#include "platform/audio_output.h"
#include "platform/threads.h"

namespace {

constexpr std::int32_t MixerPollMs = 5;
constexpr std::uint32_t BytesPerFrame = 4;  // two signed 16-bit values

std::atomic<std::uint8_t> stopFlag{0};      // set by SongStop, cleared by SongPlay
std::atomic<std::uint8_t> renderBusy{0};    // raised by the thread around each block
std::atomic<std::uint8_t> threadExited{1};  // the thread's first and last act

// The device and thread layer in use since the last open or start, so that a
// stop reaches the same ones even if the selection changed meanwhile.
const AudioOutput* openDevice = nullptr;
const ThreadOps* runningThreads = nullptr;

// The device reports a 32-bit byte count that wraps after about 6 h 45 min.
// The play cursor widens it to 64 bits by adding the wrapped difference
// between two readings, so the cursor block stays right across the wrap.
std::uint32_t lastBytesPlayed = 0;
std::uint64_t playCursorBytes = 0;

std::uint64_t ReadPlayCursor() {
    const std::uint32_t bytes = openDevice->bytesPlayed();
    playCursorBytes += static_cast<std::uint32_t>(bytes - lastBytesPlayed);
    lastBytesPlayed = bytes;
    return playCursorBytes;
}

std::int32_t CursorBlock(std::uint64_t cursorBytes) {
    const std::uint64_t frame = cursorBytes / BytesPerFrame;
    const auto ringFrame = static_cast<std::int32_t>(frame % static_cast<std::uint64_t>(outputSettings.ringLength));
    return ringFrame / outputSettings.blockLength;
}

// The thread procedure: polls until the stop flag is raised. The flag is
// tested before the first poll and after every sleep.
void MixerThread() {
    threadExited.store(0);
    while (stopFlag.load() == 0) {
        MixerThreadPoll();
        runningThreads->sleepMs(MixerPollMs);
    }
    threadExited.store(1);
}

// Ends the thread: SongStop must not return while it exists. The thread sees
// the stop flag after at most one poll and one sleep; joining waits for that.
void EndMixerThread() {
    if (runningThreads == nullptr) return;
    runningThreads->join();
    runningThreads = nullptr;
    threadExited.store(1);
}

void CloseDevice() {
    if (openDevice == nullptr) return;
    openDevice->close();
    openDevice = nullptr;
}

// Starts the thread. The exited flag is cleared before the thread exists, so
// no stop can mistake a thread that has not begun yet for one that has ended.
bool StartMixerThread() {
    const ThreadOps& threads = CurrentThreads();
    threadExited.store(0);
    runningThreads = &threads;
    if (threads.start(MixerThread)) return true;
    runningThreads = nullptr;
    threadExited.store(1);
    return false;
}

// A play start that cannot complete leaves nothing behind: the device is
// stopped and closed and every buffer released.
bool AbandonPlay(bool playing) {
    if (playing && openDevice != nullptr) openDevice->stop();
    CloseDevice();
    ReleasePlayback();
    return false;
}

}  // namespace

void MixerThreadPoll() {
    if (openDevice == nullptr || ring.samples == nullptr || ring.song == nullptr) return;
    const std::int32_t cursorBlock = CursorBlock(ReadPlayCursor());
    // The stop flag is not tested here: a pass always completes, and the
    // block under the cursor is never written while it plays.
    while (ring.fillIndex != cursorBlock) {
        renderBusy.store(1);
        RenderBlock();
        AdvancePlayBlockIndex();
        renderBusy.store(0);
    }
}

bool RenderBusy() { return renderBusy.load() != 0; }

bool SongPlay(Song* song) {
    if (song == nullptr) return false;
    SongStop(song);
    if (!FileCallbacksInstalled()) return false;
    if (!ResetPlayback(song)) {
        ReleasePlayback();
        return false;
    }
    // Without a device the song stays installed with its table until the
    // next stop; the queries then answer from the zeroed table.
    const AudioOutput& device = CurrentAudioOutput();
    if (!device.open(mixRate)) return false;
    openDevice = &device;
    if (!AllocateRing()) return AbandonPlay(false);
    PrefillRing();
    lastBytesPlayed = 0;
    playCursorBytes = 0;
    device.playLoop(ring.samples, static_cast<std::uint32_t>(outputSettings.ringLength) * BytesPerFrame);
    stopFlag.store(0);
    // Without its thread the device would loop over the first two seconds
    // for ever; that is a failed start, not a playing song.
    if (!StartMixerThread()) return AbandonPlay(true);
    return true;
}

bool SongStop(Song* song) {
    if (song == nullptr) return false;
    stopFlag.store(1);
    while (renderBusy.load() != 0) {
    }
    EndMixerThread();
    // The device gives the ring back before the ring is released.
    if (openDevice != nullptr) openDevice->stop();
    ReleasePlayback();
    CloseDevice();
    lastBytesPlayed = 0;
    playCursorBytes = 0;
    return true;
}

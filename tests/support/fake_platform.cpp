/*
 * Implements the fake audio device and thread layer as free functions over the global records
 * fakeAudio and fakeThreads, and each function logs its call name to fakePlatformLog. The
 * functions are gathered into two constant tables. InstallFakePlatform resets all state and hands
 * the tables to SetAudioOutput and SetThreadOps, and RemoveFakePlatform passes null to both.
 */
#include "support/fake_platform.h"

FakeAudioDevice fakeAudio;
FakeThreadLayer fakeThreads;
std::vector<std::string> fakePlatformLog;

namespace {

bool FakeOpen(std::int32_t mixRate) {
    // A second open while the device is already open is refused and logged like a forced failure,
    // so an open without a close shows up in the log.
    if (fakeAudio.failOpen || fakeAudio.open) {
        fakePlatformLog.push_back("open-failed");
        return false;
    }
    fakePlatformLog.push_back("open");
    fakeAudio.open = true;
    fakeAudio.openedRate = mixRate;
    return true;
}

void FakePlayLoop(const std::int16_t* buffer, std::uint32_t byteCount) {
    fakePlatformLog.push_back("play");
    fakeAudio.buffer = buffer;
    fakeAudio.byteCount = byteCount;
    fakeAudio.playing = true;
    // Each play restarts the byte clock at zero.
    fakeAudio.counter = 0;
}

std::uint32_t FakeBytesPlayed() {
    ++fakeAudio.pollCount;
    fakeAudio.counter += fakeAudio.autoAdvance;
    return fakeAudio.counter;
}

void FakeStop() {
    fakePlatformLog.push_back("stop");
    fakeAudio.playing = false;
}

void FakeClose() {
    fakePlatformLog.push_back("close");
    fakeAudio.open = false;
    fakeAudio.playing = false;
    fakeAudio.buffer = nullptr;
}

bool FakeStart(void (*fn)()) {
    if (fakeThreads.failStart || fakeThreads.running) {
        fakePlatformLog.push_back("start-failed");
        return false;
    }
    fakePlatformLog.push_back("start");
    fakeThreads.started = fn;
    fakeThreads.running = true;
    return true;
}

void FakeJoin() {
    fakePlatformLog.push_back("join");
    fakeThreads.running = false;
}

void FakeSleep(std::int32_t) { ++fakeThreads.sleepCount; }

const AudioOutput fakeOutput{FakeOpen, FakePlayLoop, FakeBytesPlayed, FakeStop, FakeClose};
const ThreadOps fakeThreadOps{FakeStart, FakeJoin, FakeSleep};

}  // namespace

const AudioOutput& FakeAudioOutput() { return fakeOutput; }
const ThreadOps& FakeThreadOps() { return fakeThreadOps; }

void InstallFakePlatform() {
    fakeAudio = FakeAudioDevice{};
    fakeThreads = FakeThreadLayer{};
    fakePlatformLog.clear();
    SetAudioOutput(&fakeOutput);
    SetThreadOps(&fakeThreadOps);
}

void RemoveFakePlatform() {
    SetAudioOutput(nullptr);
    SetThreadOps(nullptr);
}

void AdvanceFakeClock(std::uint64_t bytes) {
    // The sum is taken in 64 bits and then truncated, so a counter of 0xFFFFFF00 plus 0x200 gives
    // 0x100.
    fakeAudio.counter = static_cast<std::uint32_t>(fakeAudio.counter + bytes);
}

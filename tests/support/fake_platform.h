// A deterministic stand-in for the audio device and the thread layer, so the
// output code can be driven by hand: the device's byte clock moves only when
// the test advances it, and the mixer thread never runs on its own (the test
// calls MixerThreadPoll itself). Nothing sleeps, nothing touches a real device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/threads.h"

struct FakeAudioDevice {
    bool failOpen = false;            // open() reports no device
    std::uint32_t counter = 0;        // what bytesPlayed() reports; wraps at 2^32
    // Moves the clock on by this much at every reading before it answers: a
    // clock that runs by itself, for tests that let a real thread poll it.
    std::uint32_t autoAdvance = 0;
    const std::int16_t* buffer = nullptr;  // what playLoop() was given
    std::uint32_t byteCount = 0;
    std::int32_t openedRate = 0;
    bool open = false;
    bool playing = false;
    std::int32_t pollCount = 0;       // calls of bytesPlayed()
};

struct FakeThreadLayer {
    bool failStart = false;
    void (*started)() = nullptr;  // recorded, never run
    bool running = false;
    std::int32_t sleepCount = 0;
};

extern FakeAudioDevice fakeAudio;
extern FakeThreadLayer fakeThreads;
// Every call into either fake, in order: "open", "play", "stop", "close",
// "start", "join" (a refused open or start is logged as "open-failed",
// "start-failed").
extern std::vector<std::string> fakePlatformLog;

const AudioOutput& FakeAudioOutput();
const ThreadOps& FakeThreadOps();

// Resets both fakes and their log, and selects them for the output code.
void InstallFakePlatform();
// Selects the platform's own device and threads again.
void RemoveFakePlatform();

// Moves the device's byte clock on (wrapping like a 32-bit device counter).
void AdvanceFakeClock(std::uint64_t bytes);

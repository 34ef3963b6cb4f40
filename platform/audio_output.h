// What playback needs of an audio device: open the default output for 16-bit
// stereo PCM, play one buffer in an endless loop, report the bytes played
// since the start, stop, close. One implementation per platform, plus a fake
// for tests; the output code goes through whichever is installed.
#pragma once

#include <cstdint>

struct AudioOutput {
    bool (*open)(std::int32_t mixRate);  // false: no device
    // Starts playing the buffer in a loop without end. The buffer stays valid
    // until stop() has returned.
    void (*playLoop)(const std::int16_t* buffer, std::uint32_t byteCount);
    // Bytes played since playLoop, counting across loops; may wrap at 2^32 on
    // platforms whose counter is 32-bit (the caller widens it).
    std::uint32_t (*bytesPlayed)();
    void (*stop)();   // stops playing and gives the buffer back
    void (*close)();
};

// The platform's device (ALSA on Linux, wave-out on Windows).
const AudioOutput& PlatformAudioOutput();
// Selects the device the output uses; null restores the platform's.
void SetAudioOutput(const AudioOutput* output);
const AudioOutput& CurrentAudioOutput();

// The wave-out device: the default output (WAVE_MAPPER) opened for 16-bit
// stereo PCM, with one header that loops over the whole ring without end. The
// device writes nothing back to us (no callback); the mixer thread polls the
// play position instead.
#include <windows.h>
#include <mmsystem.h>

#include "platform/audio_output.h"

namespace {

HWAVEOUT device = nullptr;
WAVEHDR header = {};

WAVEFORMATEX PcmFormat(std::int32_t mixRate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(mixRate);
    format.nAvgBytesPerSec = static_cast<DWORD>(mixRate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

bool WaveOpen(std::int32_t mixRate) {
    WAVEFORMATEX format = PcmFormat(mixRate);
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        device = nullptr;
        return false;
    }
    return true;
}

// One header over the caller's buffer, flagged as the first and the last
// buffer of a loop played 0xFFFFFFFF times: the device cycles through the
// ring on its own and never returns it while playing.
void WavePlayLoop(const std::int16_t* buffer, std::uint32_t byteCount) {
    if (device == nullptr) return;
    header = {};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t*>(buffer));
    header.dwBufferLength = byteCount;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFF;
    waveOutPrepareHeader(device, &header, sizeof header);
    waveOutWrite(device, &header, sizeof header);
}

// The device's byte counter runs on across loops of the ring; it is 32-bit
// and wraps after 2^32 bytes, which the caller handles.
std::uint32_t WaveBytesPlayed() {
    if (device == nullptr) return 0;
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    return time.u.cb;
}

// Reset hands the header back; unpreparing it releases the driver's hold on
// the buffer, after which the caller may free it.
void WaveStop() {
    if (device == nullptr) return;
    waveOutReset(device);
    if (header.lpData != nullptr) {
        waveOutUnprepareHeader(device, &header, sizeof header);
        header.dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
        header.lpData = nullptr;
    }
}

void WaveClose() {
    if (device == nullptr) return;
    waveOutClose(device);
    device = nullptr;
}

const AudioOutput waveOut = {WaveOpen, WavePlayLoop, WaveBytesPlayed, WaveStop, WaveClose};

}  // namespace

const AudioOutput& PlatformAudioOutput() { return waveOut; }

// Vibrato, tremolo, tremor and tone portamento: per-tick offsets and slides
// that work only on channel fields and leave their requests in the flags.
#include <algorithm>

#include "player/channel.h"
#include "player/modulators.h"

namespace {

std::int32_t VibratoWaveform(std::uint8_t waveControl) {
    const std::int32_t w = waveControl & 3;
    if (w == 0) return WaveformSine;
    if (w == 1) return WaveformRamp;
    return WaveformSquare;  // 2 and 3
}

std::int32_t TremoloWaveform(std::uint8_t waveControl) {
    const std::int32_t w = (waveControl >> 4) & 3;
    if (w == 1) return WaveformRamp;
    if (w == 2) return WaveformSquare;
    return WaveformSine;  // 0 and 3
}

}  // namespace

void Vibrato(Channel& channel) {
    const std::int32_t value = WaveformValue(channel.vibratoPos, VibratoWaveform(channel.waveControl));
    // Whole multiples of 4 period units: the depth moves in quarter steps.
    const std::int32_t amount = ((value * channel.vibratoDepth) >> 5) & ~3;
    channel.periodDelta = channel.vibratoPos >= 0 ? -amount : amount;
    channel.flags |= PitchChanged;
}

void Tremolo(Channel& channel) {
    const std::int32_t value = WaveformValue(channel.tremoloPos, TremoloWaveform(channel.waveControl));
    std::int32_t amount = (value * channel.tremoloDepth) >> 6;
    if (channel.tremoloPos >= 0) {
        // The swing up stops at full volume.
        channel.volumeDelta = channel.volume + amount > 64 ? 64 - channel.volume : amount;
    } else {
        // The swing down stops at silence.
        if (channel.volume - amount < 0) amount = channel.volume;
        channel.volumeDelta = -amount;
    }
    channel.tremoloPos = AdvancePhase(channel.tremoloPos, channel.tremoloSpeed);
    channel.flags |= VolumeChanged;
}

void Tremor(Channel& channel) {
    // The count runs across rows: on-time ticks of sound, then off-time
    // ticks of silence.
    if (channel.tremorCount >= channel.tremorOn) channel.volumeDelta = -channel.volume;
    channel.tremorCount = static_cast<std::uint8_t>(channel.tremorCount + 1);
    if (channel.tremorCount >= channel.tremorOn + channel.tremorOff) channel.tremorCount = 0;
    channel.flags |= VolumeChanged;
}

void TonePortamento(Channel& channel) {
    // Wide arithmetic so that a period pushed to the edge of the int range by
    // an endless slide cannot overflow on the way to the target.
    const std::int64_t step = static_cast<std::int64_t>(channel.portaSpeed) * 4;
    const std::int64_t period = channel.period;
    const std::int64_t target = channel.portaTarget;
    if (period < target) {
        channel.period = static_cast<std::int32_t>(std::min(period + step, target));
    } else if (period > target) {
        channel.period = static_cast<std::int32_t>(std::max(period - step, target));
    }
    // The pitch is recomputed every tick, also once the target is reached.
    channel.flags |= PitchChanged;
}

// The channel-to-voice update: the only place where the sequencer's channel
// state reaches the mixer. It carries out the tick's requests in a fixed
// order (pitch guard, note start, volume, panning, pitch, rewind).
#include "player/voice_update.h"

#include <cmath>
#include <cstdlib>

#include "common/numeric.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "player/channel.h"

namespace {

// 255 / 2^35 held in single precision (exactly representable): full volume,
// envelope, fade-out and global volume give 127.
constexpr double VolumeScale = static_cast<double>(7.4214768e-9f);
// 1/768 in single precision: 768 linear period units make one octave.
constexpr double OctavePerPeriodUnit = static_cast<double>(0.0013020834f);
constexpr std::int32_t LowestFrequency = 100;
constexpr std::int32_t TwinDistance = 32;

// Period sums wrap like the 32-bit registers the periods were designed for
// (only an endless slide gets near the edge).
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t TwinSlot(std::int32_t slot) { return slot < TwinDistance ? slot + TwinDistance : slot - TwinDistance; }

// A voice that still sounds hands its place to its twin: the twin takes a
// copy and carries the new note, the old voice keeps playing at zero
// targets so the mixer ramps it out instead of cutting it off.
Voice* MoveToTwin(Channel& channel, Voice* voice) {
    const std::int32_t twin = TwinSlot(voice->index);
    if (twin < 0 || twin >= VoiceSlots) return voice;
    Voice* next = &voiceTable[twin];
    *next = *voice;
    next->index = twin;
    voice->volume = 0;
    voice->leftTarget = 0;
    voice->rightTarget = 0;
    channel.voice = next;
    return next;
}

void StartNote(Channel& channel, Sample& sample) {
    Voice* voice = channel.voice;
    if (voice->sample != nullptr) voice = MoveToTwin(channel, voice);
    voice->sample = &sample;
    // An offset at or past the end of the loop (the sample's end when it has
    // no loop) starts from the first frame instead.
    const std::uint64_t end = static_cast<std::uint64_t>(sample.loopStart) + sample.loopLength;
    if (static_cast<std::uint32_t>(voice->startOffset) >= end) voice->startOffset = 0;
    voice->positionInt = voice->startOffset;
    voice->positionFrac = 0;
    voice->direction = DirectionForward;
    voice->startOffset = 0;
    // The new sound starts from silence and ramps up to its targets.
    voice->leftVolume = 0;
    voice->rightVolume = 0;
    voice->rampFrames = 0;
}

void SetTargets(Voice* voice) {
    voice->leftTarget = voice->volume * voice->panning / 255;
    voice->rightTarget = (255 - voice->panning) * voice->volume / 255;
}

void ApplyVolume(const Channel& channel, Voice* voice, const Song* song) {
    const double gain = static_cast<double>(channel.volume + channel.volumeDelta) * channel.volumeEnvelopeValue *
                        channel.fadeout * song->globalVolume * VolumeScale;
    voice->volume = TruncateToInt32(gain);
    SetTargets(voice);
}

void ApplyPanning(const Channel& channel, Voice* voice) {
    // The envelope swings the panning less the closer it sits to a side:
    // a full swing of 4 x (envelope - 32) at the centre, none at the edges.
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(channel.panning) - 128);
    const std::int64_t reach = (128 - distance) / 32;
    std::int64_t panning = reach * (channel.panningEnvelopeValue - 32) + channel.panning;
    if (panning < 0) panning = 0;
    if (panning > 255) panning = 255;
    voice->panning = static_cast<std::int32_t>(panning);
    SetTargets(voice);
}

std::int32_t LinearFrequency(std::int32_t period, std::int32_t periodDelta) {
    // On the linear table a positive delta raises the pitch.
    const std::int32_t units = WrappingAdd(WrappingSub(4608, period), periodDelta);
    const double octaves = static_cast<double>(units) * OctavePerPeriodUnit;
    return TruncateToInt32(8363.0 * std::pow(2.0, octaves));
}

std::int32_t AmigaFrequency(std::int32_t period, std::int32_t periodDelta) {
    return 14317056 / WrappingAdd(period, periodDelta);  // the sum is never 0 here
}

void ApplyPitch(const Channel& channel, Voice* voice, const Song* song) {
    const bool linear = (song->flags & SongLinearTable) != 0;
    SetVoiceStep(*voice, linear ? LinearFrequency(channel.period, channel.periodDelta)
                                : AmigaFrequency(channel.period, channel.periodDelta));
}

void Rewind(Voice* voice) {
    voice->positionFrac = 0;
    voice->positionInt = 0;
    voice->startOffset = 0;
}

}  // namespace

void SetVoiceStep(Voice& voice, std::int32_t frequency) {
    if (frequency < LowestFrequency) frequency = LowestFrequency;
    // The step is frequency / mix rate in 32.32 fixed point.
    const std::uint32_t hz = static_cast<std::uint32_t>(frequency);
    const std::uint32_t rate = static_cast<std::uint32_t>(mixRate);
    voice.stepInt = static_cast<std::int32_t>(hz / rate);
    voice.stepFrac = static_cast<std::uint32_t>((static_cast<std::uint64_t>(hz % rate) << 32) / rate);
}

void UpdateVoice(Channel& channel, Sample& sample, const Song* song) {
    if (song == nullptr || channel.voice == nullptr) return;
    // A zero period has no pitch (and would divide by zero on the Amiga
    // table): the voice keeps its step.
    if (WrappingAdd(channel.period, channel.periodDelta) == 0) channel.flags &= ~PitchChanged;
    if (channel.flags & NoteStart) StartNote(channel, sample);
    Voice* voice = channel.voice;
    if (channel.flags & VolumeChanged) ApplyVolume(channel, voice, song);
    if (channel.flags & PanningChanged) ApplyPanning(channel, voice);
    if (channel.flags & PitchChanged) ApplyPitch(channel, voice, song);
    if (channel.flags & RewindVoice) Rewind(voice);
}

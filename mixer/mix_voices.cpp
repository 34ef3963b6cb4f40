// The voice mixer: every sounding voice among slots 0..63 is added into a
// float stereo buffer, stretch after stretch. A stretch ends at the next
// loop point, at the sample's end or at the end of a volume ramp, so the
// frame loop itself tests nothing but its count.
#include "mixer/mix_voices.h"

#include <cstdint>

#include "common/numeric.h"
#include "mixer/loop_boundary.h"
#include "mixer/mix_frames.h"
#include "mixer/ramp.h"
#include "mixer/stretch.h"
#include "mixer/voice.h"

namespace {

// floor((p + m × d) / 2^32), exactly, for a 32.32 position p and delta d.
std::int64_t IntegerPartAfter(std::uint64_t p, std::int64_t d, std::int64_t m) {
    const std::int64_t pInt = static_cast<std::int32_t>(p >> 32);
    const std::uint64_t pFrac = static_cast<std::uint32_t>(p);
    const std::int64_t dInt = d >> 32;
    const std::uint64_t dFrac = static_cast<std::uint32_t>(d);
    return pInt + m * dInt + static_cast<std::int64_t>((pFrac + static_cast<std::uint64_t>(m) * dFrac) >> 32);
}

// Whether every read of a stretch stays within the stored frames. Frame j
// reads at P_j and P_j + 1, where P_j lies between P_0 + j (d - 1) and
// P_0 + j d (each advance drops at most one fraction bit), so the extremes
// are at the first and the last frame.
bool StretchStaysInside(const Cursor& c, std::int32_t frames) {
    if (c.readable < 2) return false;
    const auto d = static_cast<std::int64_t>(c.delta);
    if (d == INT64_MIN) return false;
    const std::int64_t m = frames - 1;
    const std::int64_t first = static_cast<std::int32_t>(c.position >> 32);
    const std::int64_t lastLow = IntegerPartAfter(c.position, d - 1, m);
    const std::int64_t lastHigh = IntegerPartAfter(c.position, d, m);
    const std::int64_t low = first < lastLow ? first : lastLow;
    const std::int64_t high = first > lastHigh ? first : lastHigh;
    return low >= 0 && high + 1 < c.readable;
}

Cursor CursorOf(const Voice& voice) {
    const Sample& sample = *voice.sample;
    const auto step = static_cast<std::uint64_t>(ToFixed3232(voice.stepInt, voice.stepFrac));
    Cursor c{};
    c.data = sample.data;
    c.readable = sample.data != nullptr ? static_cast<std::int64_t>(sample.length) + 8 : 0;
    c.position = static_cast<std::uint64_t>(ToFixed3232(voice.positionInt, voice.positionFrac));
    c.delta = voice.direction == DirectionForward ? step : ~step + 1;
    return c;
}

void MixStretch(Voice& voice, float* out, std::int32_t frames, StretchGains& g) {
    if (frames <= 0) return;
    Cursor c = CursorOf(voice);
    // Guarded reads are chosen per stretch, so the common case reads
    // without tests. A silent stretch reads nothing.
    MixFrames(c, out, frames, g, !IsSilent(g) && !StretchStaysInside(c, frames));
    voice.positionInt = Fixed3232Int(static_cast<std::int64_t>(c.position));
    voice.positionFrac = Fixed3232Frac(static_cast<std::int64_t>(c.position));
}

// The rest of a call for a voice whose gains have settled (GainsSettled):
// every stretch has the gains g of the stretch before, so they are not taken
// up again. At zero gain the stretches only move the position.
void MixSettledVoice(Voice& voice, float* out, std::int32_t framesLeft, StretchGains g) {
    while (framesLeft > 0) {
        const Stretch plan = PlanStretch(voice, framesLeft);
        MixStretch(voice, out, plan.frames, g);
        out += 2 * static_cast<std::int64_t>(plan.frames);
        framesLeft -= plan.frames;
        if (plan.endsAtBoundary && !CrossBoundary(voice)) return;
    }
}

// One voice over the whole buffer. Each pass mixes one stretch and then
// handles what ended it: the end of a ramp, the boundary, or the buffer.
void MixVoice(Voice& voice, float* out, std::int32_t framesLeft) {
    for (;;) {
        const Stretch plan = PlanStretch(voice, framesLeft);
        std::int32_t frames = plan.frames;
        StretchGains g = BeginStretchGains(voice, &frames);
        MixStretch(voice, out, frames, g);
        if (g.ramping) EndRampedStretch(voice, g, frames);
        out += 2 * static_cast<std::int64_t>(frames);
        framesLeft -= frames;
        // A stretch the ramp's end cut short leaves the boundary ahead.
        if (plan.endsAtBoundary && frames == plan.frames && !CrossBoundary(voice)) return;
        if (framesLeft <= 0) return;
        if (!g.ramping && GainsSettled(voice)) {
            MixSettledVoice(voice, out, framesLeft, g);
            return;
        }
    }
}

}  // namespace

void MixVoices(float* buffer, std::int32_t frameCount) {
    if (buffer == nullptr || frameCount <= 0) return;
    for (int slot = 0; slot < SoundingVoices; ++slot) {
        Voice& voice = voiceTable[slot];
        if (voice.sample != nullptr) MixVoice(voice, buffer, frameCount);
    }
}

void MixVoiceSlots(float* buffer, std::int32_t frameCount, std::uint64_t slots) {
    if (buffer == nullptr || frameCount <= 0) return;
    for (int slot = 0; slot < SoundingVoices; ++slot) {
        Voice& voice = voiceTable[slot];
        if (((slots >> slot) & 1u) != 0 && voice.sample != nullptr) MixVoice(voice, buffer, frameCount);
    }
}

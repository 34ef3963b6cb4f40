// The voice mixer: every sounding voice among slots 0..63 is added into a
// float stereo buffer, stretch after stretch. A stretch ends at the next
// loop point, at the sample's end or at the end of a volume ramp, so the
// frame loop itself tests nothing but its count.
#include "mixer/mix_voices.h"

#include <cstdint>

#include "common/numeric.h"
#include "mixer/loop_boundary.h"
#include "mixer/ramp.h"
#include "mixer/stretch.h"
#include "mixer/voice.h"

namespace {

// What the frame loop of one stretch works on. The position and the signed
// per-frame delta (the step, or its two's complement going backward) are
// 32.32 fixed point; both wrap in 64 bits.
struct Cursor {
    const std::int16_t* data;
    std::int64_t readable;  // frames that may be read: length + 8, or 0 without data
    std::uint64_t position;
    std::uint64_t delta;
};

// A frame of the sample, or 0 outside the stored frames (before frame 0, or
// past the 8 zero frames that a step of 256 frames or more can reach).
inline std::int32_t FetchGuarded(const Cursor& c, std::int64_t index) {
    return static_cast<std::uint64_t>(index) < static_cast<std::uint64_t>(c.readable) ? c.data[index] : 0;
}

// Linear interpolation at the position: the upper 31 bits of the fraction
// weigh the next frame. Evaluated in double precision.
inline double Interpolate(std::int32_t here, std::int32_t next, std::uint32_t fraction) {
    const double weight = static_cast<double>(fraction >> 1) * 0x1p-31;
    return static_cast<double>(here) + weight * static_cast<double>(next - here);
}

inline void AddFrame(float* out, double x, float left, float right) {
    out[0] = static_cast<float>(static_cast<double>(out[0]) + x * static_cast<double>(left));
    out[1] = static_cast<float>(static_cast<double>(out[1]) + x * static_cast<double>(right));
}

// The lowest fraction bit is dropped before every advance.
inline std::uint64_t Advance(std::uint64_t position, std::uint64_t delta) {
    return (position & ~std::uint64_t{1}) + delta;
}

// The frame loop. Ramp: the gains move by their steps after every frame.
// Guarded: reads outside the stored frames give 0 (chosen per stretch, so
// the common case reads without tests). Left and right already go through
// the compiler as one pair of double operations; taking two frames at a time
// by hand measured no faster, so frames go one at a time.
template <bool Ramp, bool Guarded>
void MixFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g) {
    std::uint64_t position = c.position;
    float left = g.left;
    float right = g.right;
    for (std::int32_t j = 0; j < frames; ++j) {
        const auto i = static_cast<std::int32_t>(position >> 32);
        std::int32_t here;
        std::int32_t next;
        if constexpr (Guarded) {
            here = FetchGuarded(c, i);
            next = FetchGuarded(c, static_cast<std::int64_t>(i) + 1);
        } else {
            here = c.data[i];
            next = c.data[i + 1];
        }
        AddFrame(out + 2 * j, Interpolate(here, next, static_cast<std::uint32_t>(position)), left, right);
        if constexpr (Ramp) {
            left += g.leftStep;
            right += g.rightStep;
        }
        position = Advance(position, c.delta);
    }
    c.position = position;
    g.left = left;
    g.right = right;
}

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
    const bool inside = StretchStaysInside(c, frames);
    if (g.ramping) {
        if (inside) MixFrames<true, false>(c, out, frames, g);
        else MixFrames<true, true>(c, out, frames, g);
    } else {
        if (inside) MixFrames<false, false>(c, out, frames, g);
        else MixFrames<false, true>(c, out, frames, g);
    }
    voice.positionInt = Fixed3232Int(static_cast<std::int64_t>(c.position));
    voice.positionFrac = Fixed3232Frac(static_cast<std::int64_t>(c.position));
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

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
    c.position = static_cast<std::uint64_t>(PositionOf(voice));
    c.delta = voice.direction == DirectionForward ? step : ~step + 1;
    return c;
}

// One stretch through the cursor. Guarded reads are chosen per stretch, so
// the common case reads without tests. A silent stretch (a note's old slot
// fading, muted channels: they are many) reads nothing and only moves the
// position, as MixFrames would move it.
inline void MixOrMove(Cursor& c, float* out, std::int32_t frames, StretchGains& g) {
    if (IsSilent(g)) c.position = AdvanceBy(c.position, c.delta, frames);
    else MixFrames(c, out, frames, g, !StretchStaysInside(c, frames));
}

void MixStretch(Voice& voice, float* out, std::int32_t frames, StretchGains& g) {
    if (frames <= 0) return;
    Cursor c = CursorOf(voice);
    MixOrMove(c, out, frames, g);
    StorePosition(voice, c.position);
}

// A forward loop whose position lies at or before its end: the boundary of
// every stretch is the loop end (the sample's end only matters for a
// position already past it).
bool PlaysForwardLoop(const Voice& voice) {
    const Sample& s = *voice.sample;
    std::int64_t start = 0;
    std::int64_t length = 0;
    return s.loopType == LoopForward && voice.direction == DirectionForward && LoopBounds(s, &start, &length) &&
           voice.positionInt <= start + length;
}

// The settled rest of a call on a forward loop, the position kept in a
// register from stretch to stretch. It does what the general loop below
// does, stretch for stretch: the same plans (the quotient of each stretch is
// tried first at the one before, see CeilDivideNear), the same frame loops
// and the same wrap (WrapForwardLoop). The wrap leaves the integer part
// below the loop end, and a stretch that stops short of the boundary leaves
// it at or below the end, so the boundary stays the loop end throughout.
void MixSettledForwardLoop(Voice& voice, float* out, std::int32_t framesLeft, StretchGains& g, std::uint64_t quotient) {
    const Sample& s = *voice.sample;
    const auto end = static_cast<std::int32_t>(s.loopStart + s.loopLength);
    const std::uint64_t endFixed = static_cast<std::uint64_t>(ToFixed3232(end, 0));
    const std::uint64_t lengthFixed = static_cast<std::uint64_t>(s.loopLength) << 32;
    const std::uint64_t step = StepIn824(voice);
    Cursor c = CursorOf(voice);
    while (framesLeft > 0) {
        const auto distance = static_cast<std::int64_t>(endFixed - c.position);
        const Stretch plan = PlanStretchOver(distance, step, framesLeft, quotient);
        if (plan.frames > 0) {
            MixOrMove(c, out, plan.frames, g);
            out += 2 * static_cast<std::int64_t>(plan.frames);
            framesLeft -= plan.frames;
        }
        if (!plan.endsAtBoundary) break;
        quotient = static_cast<std::uint64_t>(plan.frames);
        c.position -= lengthFixed;
        if (Fixed3232Int(static_cast<std::int64_t>(c.position)) >= end) {
            // A step longer than the loop: the general wrap takes off as
            // many lengths as it needs.
            StorePosition(voice, c.position + lengthFixed);
            CrossBoundary(voice);
            c.position = static_cast<std::uint64_t>(PositionOf(voice));
        }
    }
    StorePosition(voice, c.position);
}

// A ping-pong loop the voice can honour, its position going backward or at
// or before the loop end: the boundary of every stretch is then a loop
// point.
bool PlaysPingPongLoop(const Voice& voice) {
    const Sample& s = *voice.sample;
    std::int64_t start = 0;
    std::int64_t length = 0;
    return s.loopType == LoopPingPong && LoopBounds(s, &start, &length) &&
           (voice.direction != DirectionForward || voice.positionInt <= start + length);
}

// The loop points of a ping-pong loop in 32.32, and its length.
struct PingPongPoints {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t length;
};

// One mirror at the loop point the voice has reached, as ReflectPingPong
// makes it when the overshoot is under one loop length (the common case):
// P := 2E - P - 1 going forward, P := 2S - P - 1 going backward, and the
// direction turns. False, with nothing changed, for a longer overshoot.
bool MirrorOnce(std::uint64_t* position, std::int32_t* direction, const PingPongPoints& loop) {
    const std::uint64_t p = *position;
    if (*direction == DirectionForward) {
        if (static_cast<std::int64_t>(p) >= static_cast<std::int64_t>(loop.end) && p - loop.end >= loop.length) {
            return false;
        }
        *position = 2 * loop.end - p - 1;
        *direction = DirectionBackward;
        return true;
    }
    if (static_cast<std::int64_t>(p) < static_cast<std::int64_t>(loop.start) && loop.start - p - 1 >= loop.length) {
        return false;
    }
    *position = 2 * loop.start - p - 1;
    *direction = DirectionForward;
    return true;
}

// The settled rest of a call on a ping-pong loop, the position and the
// direction kept in registers: stretch for stretch what the general loop
// below does, with the same plans, frame loops and mirrors (a long
// overshoot goes to CrossBoundary). A mirror leaves the position inside the
// loop or short of the point it turned at, so going forward it stays at or
// before the loop end, and DistanceToBoundary's boundary is the loop point.
void MixSettledPingPongLoop(Voice& voice, float* out, std::int32_t framesLeft, StretchGains& g,
                            std::uint64_t quotient) {
    const Sample& s = *voice.sample;
    const auto end = static_cast<std::int32_t>(s.loopStart + s.loopLength);
    const PingPongPoints loop{static_cast<std::uint64_t>(s.loopStart) << 32,
                              static_cast<std::uint64_t>(ToFixed3232(end, 0)),
                              static_cast<std::uint64_t>(s.loopLength) << 32};
    const auto stepFixed = static_cast<std::uint64_t>(ToFixed3232(voice.stepInt, voice.stepFrac));
    const std::uint64_t step = StepIn824(voice);
    std::int32_t direction = voice.direction;
    Cursor c = CursorOf(voice);
    while (framesLeft > 0) {
        const bool forward = direction == DirectionForward;
        const auto distance = static_cast<std::int64_t>(forward ? loop.end - c.position : c.position - loop.start);
        const Stretch plan = PlanStretchOver(distance, step, framesLeft, quotient);
        if (plan.frames > 0) {
            MixOrMove(c, out, plan.frames, g);
            out += 2 * static_cast<std::int64_t>(plan.frames);
            framesLeft -= plan.frames;
        }
        if (!plan.endsAtBoundary) break;
        quotient = static_cast<std::uint64_t>(plan.frames);
        if (!MirrorOnce(&c.position, &direction, loop)) {
            StorePosition(voice, c.position);
            voice.direction = direction;
            CrossBoundary(voice);
            c.position = static_cast<std::uint64_t>(PositionOf(voice));
            direction = voice.direction;
        }
        c.delta = direction == DirectionForward ? stepFixed : ~stepFixed + 1;
    }
    StorePosition(voice, c.position);
    voice.direction = direction;
}

// The rest of a call for a voice whose gains have settled (GainsSettled):
// every stretch has the gains g of the stretch before, so they are not taken
// up again (g is passed by reference and never copied whole: a copy would
// read it with one wide load just after it was written field by field,
// which stalls). At zero gain the stretches only move the position. Each plan's
// quotient is tried first at the one before (a loop's stretches, either way
// round a ping-pong loop, differ by about a frame).
void MixSettledVoice(Voice& voice, float* out, std::int32_t framesLeft, StretchGains& g, std::uint64_t quotient) {
    if (PlaysForwardLoop(voice)) {
        MixSettledForwardLoop(voice, out, framesLeft, g, quotient);
        return;
    }
    if (PlaysPingPongLoop(voice)) {
        MixSettledPingPongLoop(voice, out, framesLeft, g, quotient);
        return;
    }
    while (framesLeft > 0) {
        const Stretch plan = PlanStretch(voice, framesLeft, quotient);
        MixStretch(voice, out, plan.frames, g);
        out += 2 * static_cast<std::int64_t>(plan.frames);
        framesLeft -= plan.frames;
        if (!plan.endsAtBoundary) continue;
        quotient = static_cast<std::uint64_t>(plan.frames);
        if (!CrossBoundary(voice)) return;
    }
}

// One voice over the whole buffer. Each pass mixes one stretch and then
// handles what ended it: the end of a ramp, the boundary, or the buffer.
// A voice already settled takes up its targets once, as the first pass
// would, and goes straight to the settled loop.
void MixVoice(Voice& voice, float* out, std::int32_t framesLeft) {
    if (GainsSettled(voice)) {
        StretchGains g = TakeUpSettledGains(voice);
        MixSettledVoice(voice, out, framesLeft, g, 0);
        return;
    }
    std::uint64_t quotient = 0;
    for (;;) {
        const Stretch plan = PlanStretch(voice, framesLeft, quotient);
        if (plan.endsAtBoundary) quotient = static_cast<std::uint64_t>(plan.frames);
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
            MixSettledVoice(voice, out, framesLeft, g, quotient);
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

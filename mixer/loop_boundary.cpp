// Loop points. Positions are 32.32 fixed point; all arithmetic on them wraps
// in 64 bits. A loop the voice cannot honour without looping for ever (no
// length, or a forward loop met while playing backward, which only a
// hand-made voice can reach) ends the voice instead.
#include "mixer/loop_boundary.h"

#include <cstdint>

#include "common/numeric.h"

void ReleaseVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.positionInt = 0;
    voice.positionFrac = 0;
}

bool LoopBounds(const Sample& sample, std::int64_t* start, std::int64_t* length) {
    *start = static_cast<std::int32_t>(sample.loopStart);
    *length = static_cast<std::int32_t>(sample.loopLength);
    return *start >= 0 && *length > 0 && *start + *length <= INT32_MAX;
}

// Forward loop: take the loop length off at least once, and again while the
// position is still at or past the loop end (signed, so a position a hair
// short of the end does not wrap through 2^32). The fraction is kept. The
// repeated subtraction is done as one division: a step far larger than the
// loop would otherwise take millions of rounds.
static bool WrapForwardLoop(Voice& voice) {
    std::int64_t start = 0;
    std::int64_t length = 0;
    if (!LoopBounds(*voice.sample, &start, &length) || voice.direction != DirectionForward) return false;
    const std::int64_t end = start + length;
    std::int64_t position = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(voice.positionInt) - static_cast<std::uint32_t>(length));
    if (position >= end) position -= ((position - end) / length + 1) * length;
    voice.positionInt = static_cast<std::int32_t>(position);
    return true;
}

// Ping-pong loop: the position is mirrored at the loop end (P := 2E - P - 1)
// or the loop start (P := 2S - P - 1), alternating until it lies within the
// loop. Two successive mirrors move the position by exactly twice the loop
// length, so the number of mirrors m follows from the overshoot u: coming
// forward, the m-th mirror (from 0) is the last when u < (m + 1) L, u being
// the distance past the end; coming backward, when v <= (m + 1) L, v being
// the distance before the start. An even m ends after a mirror at the
// boundary met first, an odd m after one at the other. Nearly always the
// overshoot is under one loop length, so m = 0 without a division.
static bool ReflectPingPong(Voice& voice) {
    std::int64_t start = 0;
    std::int64_t length = 0;
    if (!LoopBounds(*voice.sample, &start, &length)) return false;
    const std::uint64_t s = static_cast<std::uint64_t>(start) << 32;
    const std::uint64_t e = static_cast<std::uint64_t>(start + length) << 32;
    const std::uint64_t l = static_cast<std::uint64_t>(length) << 32;
    const std::int64_t p = PositionOf(voice);
    const auto up = static_cast<std::uint64_t>(p);
    std::uint64_t result = 0;
    if (voice.direction == DirectionForward) {
        const bool pastOneLength = p >= static_cast<std::int64_t>(e) && up - e >= l;
        const std::uint64_t m = pastOneLength ? (up - e) / l : 0;
        const std::uint64_t pairs = m / 2;
        const bool turned = m % 2 == 0;
        result = turned ? 2 * e - up + 2 * pairs * l - 1 : up - 2 * (pairs + 1) * l;
        voice.direction = turned ? DirectionBackward : DirectionForward;
    } else {
        const bool pastOneLength = p < static_cast<std::int64_t>(s) && s - up - 1 >= l;
        const std::uint64_t m = pastOneLength ? (s - up - 1) / l : 0;
        const std::uint64_t pairs = m / 2;
        const bool turned = m % 2 == 0;
        result = turned ? 2 * s - up - 2 * pairs * l - 1 : up + 2 * (pairs + 1) * l;
        voice.direction = turned ? DirectionForward : DirectionBackward;
    }
    StorePosition(voice, result);
    return true;
}

bool CrossBoundary(Voice& voice) {
    bool looped = false;
    switch (voice.sample->loopType) {
        case LoopForward:
            looped = WrapForwardLoop(voice);
            break;
        case LoopPingPong:
            looped = ReflectPingPong(voice);
            break;
        default:
            break;
    }
    if (!looped) ReleaseVoice(voice);
    return looped;
}

// Volume and panning envelopes: a polyline of up to 12 points walked one
// tick at a time in 16.16 fixed point, with an optional sustain point that
// holds until the key is released and an optional loop.
#include <algorithm>

#include "common/numeric.h"
#include "player/channel.h"
#include "player/modulators.h"

namespace {

// Envelope arithmetic wraps like the 32-bit registers it was designed for;
// only damaged files (point values far above 64, endless segments) get there.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Change of the 16.16 value per tick from point a to point b, truncating
// toward zero; flat when both points fall on the same tick.
std::int32_t SegmentSlope(const EnvelopePoint& a, const EnvelopePoint& b) {
    const std::int32_t dx = static_cast<std::int32_t>(b.x) - static_cast<std::int32_t>(a.x);
    if (dx == 0) return 0;
    const std::int32_t dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(ToFixed1616(b.y)) -
                                                      static_cast<std::uint32_t>(ToFixed1616(a.y)));
    if (dy == INT32_MIN && dx == -1) return INT32_MIN;  // the one quotient that does not fit
    return dy / dx;
}

}  // namespace

EnvelopeShape VolumeEnvelopeOf(const Instrument& instrument) {
    return {instrument.volumeEnvelope, instrument.volumePointCount, instrument.volumeSustainPoint,
            instrument.volumeLoopStart, instrument.volumeLoopEnd, instrument.volumeType};
}

EnvelopeShape PanningEnvelopeOf(const Instrument& instrument) {
    return {instrument.panningEnvelope, instrument.panningPointCount, instrument.panningSustainPoint,
            instrument.panningLoopStart, instrument.panningLoopEnd, instrument.panningType};
}

EnvelopeCursor VolumeEnvelopeCursor(Channel& channel) {
    return {&channel.volumeEnvelopeTick,  &channel.volumeEnvelopePoint, &channel.volumeEnvelopeFixed,
            &channel.volumeEnvelopeValue, &channel.volumeEnvelopeSlope, &channel.volumeEnvelopeDone};
}

EnvelopeCursor PanningEnvelopeCursor(Channel& channel) {
    return {&channel.panningEnvelopeTick,  &channel.panningEnvelopePoint, &channel.panningEnvelopeFixed,
            &channel.panningEnvelopeValue, &channel.panningEnvelopeSlope, &channel.panningEnvelopeDone};
}

void EnvelopeStep(Channel& channel, const EnvelopeShape& shape, const EnvelopeCursor& cursor,
                  std::uint8_t requestBit) {
    const EnvelopePoint* points = shape.points;
    // Point counts beyond the stored points are never followed, nor is a
    // loop that starts outside the points in use.
    const std::int32_t count = std::min<std::int32_t>(shape.pointCount, EnvelopeRoom);
    const bool loops = (shape.type & EnvelopeLoop) != 0 && shape.loopStart < count;
    const bool sustains = (shape.type & EnvelopeSustain) != 0;
    std::int32_t& i = *cursor.point;
    std::int32_t& t = *cursor.tick;

    if (i >= 0 && i < count) {
        if (points[i].x == t) {
            // At the loop end the envelope goes back to the loop start and
            // gives the loop start's value on this very tick.
            if (loops && i == shape.loopEnd) {
                i = shape.loopStart;
                t = points[i].x;
            }
            if (i == count - 1) {
                *cursor.value = points[i].y;
                *cursor.done = 1;
                channel.flags |= requestBit;
                return;
            }
            // Held at the sustain point (the tick does not move) until key-off.
            if (sustains && i == shape.sustainPoint && channel.keyOff == 0) {
                *cursor.value = points[i].y;
                channel.flags |= requestBit;
                return;
            }
            *cursor.slope = SegmentSlope(points[i], points[i + 1]);
            *cursor.fixed = ToFixed1616(points[i].y);
            i += 1;
        } else {
            *cursor.fixed = WrappingAdd(*cursor.fixed, *cursor.slope);
        }
    }
    *cursor.value = Fixed1616Int(*cursor.fixed);
    t = WrappingAdd(t, 1);
    channel.flags |= requestBit;
}

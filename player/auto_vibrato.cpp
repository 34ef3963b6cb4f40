// The instrument's auto-vibrato: a pitch wobble that every note of an
// instrument gets, fading in over the instrument's sweep time.
#include <cmath>

#include "common/numeric.h"
#include "player/channel.h"
#include "player/modulators.h"

namespace {

// 2*pi/256 as a single-precision constant. The phase times this factor is
// formed in single precision and only then widened for the sine (over the
// phases 0..255 this gives the same values as a double product).
constexpr float AutoVibratoPhaseStep = 0.02454368770122528f;

std::int32_t PositiveModulo256(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 255u);
}

std::int32_t AutoVibratoSine(std::int32_t position) {
    const float angle = static_cast<float>(position) * AutoVibratoPhaseStep;
    return TruncateToInt32(std::sin(static_cast<double>(angle)) * 64.0);
}

std::int32_t AutoVibratoSquare(std::int32_t position) { return position < 128 ? 64 : -64; }

// Falls from 0 to -64 over the first half, jumps to +64 and falls back to 0.
std::int32_t AutoVibratoRampDown(std::int32_t position) {
    return (128 - PositiveModulo256(position + 128)) >> 1;
}

// Rises from 0 to +64 over the first half, jumps to -64 and rises back to 0.
std::int32_t AutoVibratoRampUp(std::int32_t position) {
    return (128 - PositiveModulo256(384 - position)) >> 1;
}

}  // namespace

std::int32_t AutoVibratoValue(std::int32_t type, std::int32_t position) {
    switch (type) {
        case 0: return AutoVibratoSine(position);
        case 1: return AutoVibratoSquare(position);
        case 2: return AutoVibratoRampDown(position);
        case 3: return AutoVibratoRampUp(position);
        default: return 0;  // only a damaged file has other types: no wobble
    }
}

void AutoVibrato(Channel& channel, const Instrument& instrument) {
    std::int32_t amount = AutoVibratoValue(instrument.vibratoType, channel.autoVibratoPos) * instrument.vibratoDepth;
    // The sweep counter is read before it is counted up, so a note's first
    // tick has no wobble and full depth comes after `vibratoSweep` ticks.
    if (instrument.vibratoSweep != 0) amount = (channel.autoVibratoSweep * amount) / instrument.vibratoSweep;
    channel.periodDelta += amount >> 6;

    channel.autoVibratoSweep += 1;
    if (channel.autoVibratoSweep > instrument.vibratoSweep) channel.autoVibratoSweep = instrument.vibratoSweep;
    channel.autoVibratoPos += instrument.vibratoRate;
    if (channel.autoVibratoPos > 255) channel.autoVibratoPos -= 256;
    // Every channel asks for a pitch update on every tick, depth 0 or not.
    channel.flags |= PitchChanged;
}

// The vibrato and tremolo waveforms and their phase counter. The phase is a
// signed byte running -32..31; a full cycle is 64 phases.
#include <cmath>

#include "common/numeric.h"
#include "player/modulators.h"

namespace {

// Close to, but not exactly, 2*pi/128: songs are tuned against this value.
constexpr double SinePhaseStep = 0.049087375;

std::int32_t SineWave(std::int32_t phase) {
    const double angle = 2.0 * static_cast<double>(phase) * SinePhaseStep;
    return TruncateToInt32(std::fabs(std::sin(angle)) * 256.0);
}

// Rises 0..248 over the non-negative phases and falls 255..7 over the
// negative ones. The modulo is the mathematical one (0..255) also for
// negative products, which a mask gives directly.
std::int32_t RampWave(std::int32_t phase) {
    const std::int32_t wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(phase) * 8u & 255u);
    return phase >= 0 ? wrapped : 255 - wrapped;
}

}  // namespace

std::int32_t WaveformValue(std::int32_t phase, std::int32_t waveform) {
    switch (waveform) {
        case WaveformSine: return SineWave(phase);
        case WaveformRamp: return RampWave(phase);
        default: return 255;
    }
}

std::int8_t AdvancePhase(std::int8_t phase, std::uint8_t speed) {
    // Byte arithmetic: the sum wraps at 256, is read back as a signed byte,
    // and a phase past 31 goes round to the negative half of the cycle.
    const std::uint8_t sum = static_cast<std::uint8_t>(static_cast<std::uint8_t>(phase) + speed);
    std::int32_t next = static_cast<std::int8_t>(sum);
    if (next > 31) next -= 64;
    return static_cast<std::int8_t>(next);
}

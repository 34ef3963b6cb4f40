// What a play start derives from the two fixed settings. Integer arithmetic
// throughout, so the geometry is the same on every platform.
#include "mixer/settings.h"

OutputSettings outputSettings;

void DeriveOutputSettings() {
    OutputSettings& s = outputSettings;
    // 1/44100 computed in single precision: both operands are exact floats,
    // so the quotient is the correctly rounded single-precision reciprocal.
    s.mixRateReciprocal = 1.0f / static_cast<float>(mixRate);
    // 20 ms rounded up to a multiple of 4 frames: 884 at 44100 Hz, not 882.
    s.blockLength = (mixRate * 20 / 1000 + 3) & ~3;
    // Two buffer lengths of blocks: the device is about one ring behind.
    s.ringLength = (bufferLengthMs / 20) * s.blockLength * 2;
    s.blockCount = s.ringLength / s.blockLength;
    // 128 frames at 44100 Hz, scaled with the mix rate.
    s.rampLength = (mixRate * 128) / 44100;
    s.rampReciprocal = 1.0f / static_cast<float>(static_cast<std::uint32_t>(s.rampLength));
}

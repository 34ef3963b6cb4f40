// Every numeric conversion the engine performs has exactly one helper here, so
// a reader can see at a glance which rounding a value goes through.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Floating point to signed 32-bit, truncating toward zero. A value that does
// not fit (or NaN) gives INT32_MIN, which is what the x86 truncating
// conversion produces; the engine relies on that for absurd linear periods,
// which then fall to the lowest step.
constexpr std::int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Floating point to signed 32-bit, rounding to nearest with ties to even.
// Only used for values that fit comfortably (ramped gains).
inline std::int32_t RoundHalfEvenToInt32(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// A mixed sample to 16 bits: round to nearest (ties to even), then clip to
// -32768..32767. Clipping first gives the same result and keeps the rounding
// inside the int range. With SSE2 the rounding is one conversion instruction,
// which rounds as the current rounding mode says, as nearbyint does: to
// nearest, ties to even, the mode the program never changes.
inline std::int16_t RoundHalfEvenClip16(float value) {
    if (value <= -32768.0f) return -32768;
    if (value >= 32767.0f) return 32767;
#if defined(__SSE2__)
    return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(value)));
#else
    return static_cast<std::int16_t>(std::nearbyint(value));
#endif
}

// 32.32 fixed point: play positions and steps. The integer half is signed.
constexpr std::int64_t ToFixed3232(std::int32_t integerPart, std::uint32_t fraction) {
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(integerPart)) << 32) | fraction);
}
constexpr std::int32_t Fixed3232Int(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}
constexpr std::uint32_t Fixed3232Frac(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

// 16.16 fixed point: envelope values. The integer part is the upper 16 bits,
// read as a signed number (arithmetic shift).
constexpr std::int32_t Fixed1616Int(std::int32_t value) { return value >> 16; }
constexpr std::int32_t ToFixed1616(std::int32_t integerPart) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(integerPart) << 16);
}

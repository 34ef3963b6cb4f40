/*
 * Checks the numeric helpers: double to int32 truncation toward zero, where out-of-range input
 * gives INT32_MIN; float to int16 rounding half to even with clipping; and splitting 32.32 and
 * 16.16 fixed-point values into their integer and fraction parts.
 */
#include "common/numeric.h"

#include <gtest/gtest.h>

TEST(Numeric, TruncationGoesTowardZeroAndOverflowGivesIntMin) {
    EXPECT_EQ(TruncateToInt32(2.9), 2);
    EXPECT_EQ(TruncateToInt32(-2.9), -2);
    EXPECT_EQ(TruncateToInt32(2147483647.9), 2147483647);
    EXPECT_EQ(TruncateToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(-2147483649.0), INT32_MIN);
    // -2147483648.5 truncates toward zero to INT32_MIN itself, so it counts as in range.
    EXPECT_EQ(TruncateToInt32(-2147483648.5), -2147483647 - 1);
}

TEST(Numeric, SixteenBitConversionRoundsHalfToEvenAndClips) {
    const struct { float in; std::int16_t out; } cases[] = {
        {40000.0f, 32767}, {-40000.0f, -32768}, {2.5f, 2}, {3.5f, 4}, {-2.5f, -2},
        {32767.5f, 32767}, {-32768.5f, -32768}, {0.49f, 0}, {-0.5f, 0}, {1e20f, 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEvenClip16(c.in), c.out) << c.in;
}

TEST(Numeric, FixedPointHalves) {
    const std::int64_t p = ToFixed3232(-1, 0x80000000u);
    EXPECT_EQ(Fixed3232Int(p), -1);
    EXPECT_EQ(Fixed3232Frac(p), 0x80000000u);
    EXPECT_EQ(Fixed1616Int(ToFixed1616(57) + 0xFFFF), 57);
    // A 16.16 value of -1 lies just below zero, so its integer part rounds down to -1.
    EXPECT_EQ(Fixed1616Int(-1), -1);
}

// Stretch planning's division shortcut: a guessed quotient is only taken
// when it is the exact rounded-up quotient, whatever the guess.
#include "mixer/stretch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

TEST(CeilDivideNear, EqualsTheDivisionForAnyGuess) {
    struct Case {
        std::uint64_t n, d;
    };
    // Exact multiples and one either side, the smallest and largest steps,
    // distances past 2^32 (the 64-bit division) and a zero distance.
    const Case cases[] = {
        {0, 1},           {1, 1},          {882, 1},           {0x01000000, 0x01000000}, {0x01000001, 0x01000000},
        {0x00FFFFFF, 0x01000000}, {7, 3},  {6, 3},             {5, 3},
        {0xFFFFFFFFull, 0x00000001}, {0x100000000ull, 0x00000002}, {0x1234567890ull, 0xFFFFFFFFull},
        {0x3FFFFFFFull * 0x5F5E1ull, 0x5F5E1ull}, {0x3FFFFFFFull * 0x5F5E1ull + 1, 0x5F5E1ull},
    };
    for (const Case& c : cases) {
        const std::uint64_t expected = CeilDivide(c.n, c.d);
        for (const std::uint64_t guess : {std::uint64_t{0}, std::uint64_t{1}, expected - 2, expected - 1, expected,
                                          expected + 1, expected + 2, std::uint64_t{0x7FFFFFFF},
                                          std::uint64_t{0x80000000u}, ~std::uint64_t{0}}) {
            EXPECT_EQ(CeilDivideNear(c.n, c.d, guess), expected) << c.n << " / " << c.d << " guess " << guess;
        }
    }
    std::mt19937_64 random(31);
    for (int trial = 0; trial < 200000; ++trial) {
        const std::uint64_t d = 1 + random() % (random() % 2 ? 0x400 : 0xFFFFFFFFull);
        const std::uint64_t q = random() % 2000;
        const std::uint64_t n = q * d + random() % (2 * d + 1) - (q > 0 ? random() % d : 0);
        const std::uint64_t expected = CeilDivide(n, d);
        const std::uint64_t guess = expected + random() % 5 - 2;
        ASSERT_EQ(CeilDivideNear(n, d, guess), expected) << n << " / " << d << " guess " << guess;
    }
}

}  // namespace

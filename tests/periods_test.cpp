#include <gtest/gtest.h>

#include "player/periods.h"

namespace {

TEST(Periods, AmigaTable) {
    const struct { std::int32_t note, finetune, period; } cases[] = {
        {48, 0, 1712},  {60, 0, 856},    {36, 0, 3424},    {0, 0, 27392},   {95, 0, 113},
        {48, 64, 1664}, {48, -64, 1762}, {48, 127, 1616},  {48, -128, 1813},
    };
    for (const auto& c : cases) EXPECT_EQ(AmigaPeriod(c.note, c.finetune), c.period) << c.note << " ft " << c.finetune;
}

TEST(Periods, AmigaNoteZeroMeasuresBothFinetuneSignsOnTheIntervalAbove) {
    // Note 0 has no semitone below: a negative finetune still lowers the
    // pitch, by a share of the interval to the semitone above.
    const std::int32_t base = AmigaPeriod(0, 0);
    EXPECT_GT(AmigaPeriod(0, -64), base);
    EXPECT_EQ(AmigaPeriod(0, -64) - base, base - AmigaPeriod(0, 64));
    // Elsewhere each sign uses its own neighbour, and the interval below is wider.
    EXPECT_GT(AmigaPeriod(1, -64) - AmigaPeriod(1, 0), AmigaPeriod(1, 0) - AmigaPeriod(1, 64));
}

TEST(Periods, AmigaNotesBeyondTheTableStayNonNegative) {
    for (std::int32_t note = 0; note < 256 + 15; ++note) EXPECT_GE(AmigaPeriod(note, 127), 0) << note;
    for (std::int32_t note = 1; note < 256 + 15; ++note) {
        EXPECT_GE(AmigaPeriod(note, -128), AmigaPeriod(note + 1, -128)) << note;
    }
}

TEST(Periods, LinearTable) {
    const struct { std::int32_t note, finetune, period; } cases[] = {
        {48, 0, 4608}, {48, -16, 4616}, {48, 1, 4608}, {48, -1, 4608}, {48, 127, 4545}, {48, -128, 4672},
        {0, 0, 7680},  {119, 0, 64},    {255, 0, -8640},
    };
    for (const auto& c : cases) EXPECT_EQ(LinearPeriod(c.note, c.finetune), c.period) << c.note << " ft " << c.finetune;
}

}  // namespace

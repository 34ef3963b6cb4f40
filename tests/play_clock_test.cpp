// The play position read between two questions to the device: it runs on
// with the clock, never passes the frames written and never goes backwards.
#include "platform/play_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int32_t Rate = 44100;

struct Step {
    const char* what;
    bool deviceAnswer;        // true: the device reports `frames` played at `atUs`
    std::int64_t atUs;
    std::uint64_t frames;     // played (device answer) or written (reading)
    std::uint64_t expected;   // for a reading
};

}  // namespace

TEST(PlayClock, RunsOnWithTheClockCappedAndNeverBackwards) {
    const Step steps[] = {
        {"nothing played yet", false, 0, 0, 0},
        {"the device has played one second", true, 1000000, 44100, 0},
        {"half a second later by the clock", false, 1500000, 1000000, 66150},
        {"but no more than was written", false, 3000000, 100000, 100000},
        {"the device answers less than was read", true, 1500000, 60000, 0},
        {"the reading waits for it", false, 1600000, 1000000, 100000},
        {"and goes on once the clock passes it", false, 2500000, 1000000, 104099},
    };
    PlayClock clock;
    for (const Step& step : steps) {
        if (step.deviceAnswer) {
            clock.originUs = PlayOriginUs(step.frames, step.atUs, Rate);
        } else {
            EXPECT_EQ(ReadPlayClock(clock, step.atUs, Rate, step.frames), step.expected) << step.what;
        }
    }
}

// The play position between two questions to the device, from the clock.
#pragma once

#include <algorithm>
#include <cstdint>

// The device was last seen to have played `played` frames at `queriedUs`;
// the position now is that plus the frames the clock says have played since,
// capped at the frames written (the device cannot have played more) and
// never below the previous reading (a later question may answer a little
// less than the clock had run on to: the reading waits for it instead).
struct PlayClock {
    std::int64_t originUs = 0;      // when frame 0 would have played, had nothing stopped
    std::uint64_t lastReading = 0;  // frames
};

inline std::int64_t PlayOriginUs(std::uint64_t played, std::int64_t queriedUs, std::int32_t rate) {
    return queriedUs - static_cast<std::int64_t>(played * 1000000u / static_cast<std::uint64_t>(rate));
}

inline std::uint64_t ReadPlayClock(PlayClock& clock, std::int64_t nowUs, std::int32_t rate, std::uint64_t written) {
    const std::int64_t since = nowUs - clock.originUs;
    const std::uint64_t byClock =
        since > 0 ? static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(rate) / 1000000u : 0;
    clock.lastReading = std::max(clock.lastReading, std::min(byClock, written));
    return clock.lastReading;
}

// One thread at the highest priority the platform gives, and sleeps.
#pragma once

#include <cstdint>

struct ThreadOps {
    // Starts fn on a new thread, as high a priority as allowed; false on failure.
    bool (*start)(void (*fn)());
    void (*join)();  // waits for the started thread to end
    void (*sleepMs)(std::int32_t milliseconds);
};

const ThreadOps& PlatformThreads();
void SetThreadOps(const ThreadOps* ops);  // null restores the platform's
const ThreadOps& CurrentThreads();

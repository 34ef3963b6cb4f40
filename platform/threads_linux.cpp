// Threads on Linux: one POSIX thread at the highest real-time priority the
// system grants, and sleeps.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <ctime>

namespace {

pthread_t mixerThread;
bool mixerThreadRunning = false;
void (*threadFunction)() = nullptr;  // written before the thread starts

void* RunThreadFunction(void*) {
    threadFunction();
    return nullptr;
}

// Real-time scheduling keeps the refill on time while the machine is busy.
// A process without the right to it (no CAP_SYS_NICE, RLIMIT_RTPRIO 0) keeps
// the default scheduling: the ring's two seconds of sound cover the delays.
void RaisePriority(pthread_t thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(thread, SCHED_FIFO, &param) == 0) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return;
    param.sched_priority = static_cast<int>(limit.rlim_cur < static_cast<rlim_t>(param.sched_priority)
                                                ? limit.rlim_cur
                                                : static_cast<rlim_t>(param.sched_priority));
    pthread_setschedparam(thread, SCHED_FIFO, &param);
}

bool StartThread(void (*fn)()) {
    if (mixerThreadRunning || fn == nullptr) return false;
    threadFunction = fn;
    if (pthread_create(&mixerThread, nullptr, RunThreadFunction, nullptr) != 0) return false;
    mixerThreadRunning = true;
    RaisePriority(mixerThread);
    return true;
}

void JoinThread() {
    if (!mixerThreadRunning) return;
    pthread_join(mixerThread, nullptr);
    mixerThreadRunning = false;
}

void SleepMs(std::int32_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

const ThreadOps platformThreads{StartThread, JoinThread, SleepMs};

}  // namespace

const ThreadOps& PlatformThreads() { return platformThreads; }

// Win32 threads: the mixer thread runs at time-critical priority so that it
// wakes on time to refill the ring behind the play cursor.
#include <windows.h>

#include "platform/threads.h"

namespace {

HANDLE thread = nullptr;

DWORD WINAPI RunThread(LPVOID parameter) {
    auto fn = reinterpret_cast<void (*)()>(parameter);
    fn();
    return 0;
}

bool StartThread(void (*fn)()) {
    if (thread != nullptr) return false;
    thread = CreateThread(nullptr, 0, RunThread, reinterpret_cast<LPVOID>(fn), 0, nullptr);
    if (thread == nullptr) return false;
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

void JoinThread() {
    if (thread == nullptr) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
}

void SleepMilliseconds(std::int32_t milliseconds) {
    Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

const ThreadOps win32Threads = {StartThread, JoinThread, SleepMilliseconds};

}  // namespace

const ThreadOps& PlatformThreads() { return win32Threads; }

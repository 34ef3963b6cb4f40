// The console keyboard on Linux.
//
// On a terminal the keyboard loop needs keys as they are pressed and without
// echo, so the terminal is put in non-canonical mode with echo off while the
// program runs. ISIG stays on, so Ctrl-C still sends SIGINT. The saved mode is
// restored on every way out: the normal end, exit(), and the signals that end
// the process (restored in the handler, which then lets the signal take its
// usual course, so the exit status is the conventional one, 130 for Ctrl-C).
//
// Without a terminal (a pipe, a file, /dev/null) keys are the bytes read; at
// the end of the input no key ever waits again, and each test for one just
// waits its few milliseconds so a loop around it does not spin. Waiting for a
// key blocks in poll with no time limit: a key or a signal ends the wait.
#include "platform/keyboard.h"
#include "platform/signal_text.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int KeyWaitMs = 10;
constexpr int ExitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t ExitSignalCount = sizeof(ExitSignals) / sizeof(ExitSignals[0]);

termios savedMode{};
volatile std::sig_atomic_t modeChanged = 0;  // savedMode is to be put back
bool handlersInstalled = false;
struct sigaction previousActions[ExitSignalCount];  // put back by KeyboardEnd
struct sigaction raiseActions[ExitSignalCount];     // what the handler raises under

bool endOfInput = false;
int pendingKey = -1;

void RestoreMode() {
    if (modeChanged != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    modeChanged = 0;
}

void WriteSignalText() {
    const std::size_t length = static_cast<std::size_t>(signalTextLength);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(STDOUT_FILENO, signalText + done, length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

std::size_t SignalSlot(int signalNumber) {
    for (std::size_t i = 0; i < ExitSignalCount; ++i) {
        if (ExitSignals[i] == signalNumber) return i;
    }
    return 0;
}

// Runs on the signal: only async-signal-safe calls. The signal is raised
// again under the disposition it had before (the default one, normally); it
// is blocked while this runs, so it takes effect as soon as this returns. A
// fault (SIGSEGV from a bad access) re-executes the faulting instruction
// and ends the process the same way.
void OnExitSignal(int signalNumber) {
    const int savedErrno = errno;
    WriteSignalText();
    RestoreMode();
    sigaction(signalNumber, &raiseActions[SignalSlot(signalNumber)], nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

// Ctrl-C and Ctrl-\ typed on the terminal whose foreground we are, are meant
// for this program even when it inherited them ignored (a shell without job
// control starts its background commands so, and a driver may start the
// program from one on a terminal of its own).
bool TerminalKeySignal(int signalNumber) {
    if (signalNumber != SIGINT && signalNumber != SIGQUIT) return false;
    return isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void InstallHandlers() {
    if (handlersInstalled) return;
    struct sigaction action{};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < ExitSignalCount; ++i) {
        sigaction(ExitSignals[i], &action, &previousActions[i]);
        raiseActions[i] = previousActions[i];
        if (previousActions[i].sa_handler != SIG_IGN) continue;
        if (TerminalKeySignal(ExitSignals[i])) {
            raiseActions[i].sa_handler = SIG_DFL;
        } else {
            // Any other signal the caller chose to ignore (nohup) stays ignored.
            sigaction(ExitSignals[i], &previousActions[i], nullptr);
        }
    }
    handlersInstalled = true;
}

void RemoveHandlers() {
    if (!handlersInstalled) return;
    for (std::size_t i = 0; i < ExitSignalCount; ++i) sigaction(ExitSignals[i], &previousActions[i], nullptr);
    handlersInstalled = false;
}

void RestoreAtExit() { RestoreMode(); }

void EnterKeyMode() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    termios keyMode = savedMode;
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    modeChanged = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) != 0) modeChanged = 0;
}

void SleepKeyWait() {
    timespec wait{0, KeyWaitMs * 1000000L};
    nanosleep(&wait, nullptr);
}

// Polls the input for up to `timeoutMs` (-1: no limit) and takes one byte
// as the pending key.
bool TakeKey(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, timeoutMs);
    if (ready <= 0) return false;
    if ((input.revents & POLLNVAL) != 0) {
        endOfInput = true;
        return false;
    }
    unsigned char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
        pendingKey = byte;
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) endOfInput = true;
    return false;
}

}  // namespace

void KeyboardBegin() {
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) exitHookInstalled = std::atexit(RestoreAtExit) == 0;
    InstallHandlers();
    if (modeChanged == 0) EnterKeyMode();
}

void KeyboardEnd() {
    RestoreMode();
    RemoveHandlers();
}

bool KeyWaiting() {
    if (pendingKey >= 0) return true;
    if (endOfInput) {
        SleepKeyWait();
        return false;
    }
    return TakeKey(KeyWaitMs);
}

void WaitForKey() {
    while (pendingKey < 0) {
        if (endOfInput) {
            pause();
        } else {
            TakeKey(-1);
        }
    }
}

int ReadKey() {
    if (pendingKey >= 0) {
        const int key = pendingKey;
        pendingKey = -1;
        return key;
    }
    if (endOfInput) return -1;
    unsigned char byte = 0;
    ssize_t n = 0;
    do {
        n = read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) return byte;
    endOfInput = true;
    return -1;
}

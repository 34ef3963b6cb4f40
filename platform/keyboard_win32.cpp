// The console keyboard through the C runtime's console functions: _kbhit
// tells whether a key is waiting, _getch reads it without echo. The console
// needs no mode change for that. While the keyboard is set up, a console
// control handler writes the signal text (a status line's clearing) when
// Ctrl-C, Ctrl-Break or closing the window ends the program.
#include <windows.h>
#include <conio.h>

#include "platform/keyboard.h"
#include "platform/signal_text.h"

namespace {

constexpr DWORD KeyWaitMs = 8;

// Runs on a thread of its own; returning FALSE lets the default handling end
// the process as usual.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        const DWORD length = static_cast<DWORD>(signalTextLength);
        DWORD written = 0;
        if (length > 0) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), signalText, length, &written, nullptr);
    }
    return FALSE;
}

}  // namespace

void KeyboardBegin() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
void KeyboardEnd() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

// When no key is waiting, give the core away for a few milliseconds so the
// polling loop does not spin; a key press is still seen at once to the ear.
bool KeyWaiting() {
    if (_kbhit()) return true;
    Sleep(KeyWaitMs);
    return false;
}

void WaitForKey() {
    while (!KeyWaiting()) {
    }
}

// Extended keys (arrows, function keys) arrive as two codes, 0 or 0xE0 and
// then the key's own; both are returned in turn and neither is 27.
int ReadKey() { return _getch(); }

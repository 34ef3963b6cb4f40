// Presses Esc on the console of another Windows process: attaches to that
// process's console and writes a key-down and a key-up event for Esc into its
// input queue, where _kbhit/_getch find it. Test harnesses need this under
// Wine, where bytes written to the terminal of a console program do not
// always reach its console input.
//
//   send_esc.exe PID | IMAGE.exe
//
// Given an image name, the first running process with that name is used.
// Exit status: 0 delivered, 1 no such process, 2 cannot attach, 3 write failed.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD FindProcess(const char* imageName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
         more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, imageName) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

DWORD ParseTarget(const char* argument) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(argument, &end, 10);
    if (end != argument && *end == '\0') return static_cast<DWORD>(pid);
    return FindProcess(argument);
}

INPUT_RECORD EscapeEvent(BOOL keyDown) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = keyDown;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = VK_ESCAPE;
    record.Event.KeyEvent.wVirtualScanCode = 0x01;  // the Esc key's scan code
    record.Event.KeyEvent.uChar.AsciiChar = 27;
    record.Event.KeyEvent.dwControlKeyState = 0;
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: send_esc PID|IMAGE.exe\n");
        return 1;
    }
    DWORD pid = ParseTarget(argv[1]);
    if (pid == 0) {
        std::fprintf(stderr, "send_esc: no process %s\n", argv[1]);
        return 1;
    }
    FreeConsole();  // a process can be attached to one console only
    if (!AttachConsole(pid)) return 2;
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 2;
    INPUT_RECORD events[2] = {EscapeEvent(TRUE), EscapeEvent(FALSE)};
    DWORD written = 0;
    BOOL ok = WriteConsoleInputA(input, events, 2, &written);
    CloseHandle(input);
    FreeConsole();
    return ok && written == 2 ? 0 : 3;
}

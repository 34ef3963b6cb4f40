// The console keyboard: is a key waiting, read one key without echo.
#pragma once

// Puts the console in the mode the keyboard loop needs (on a terminal:
// non-canonical, no echo) and arranges that it is restored on every exit
// path. Safe to call when stdin is not a terminal.
void KeyboardBegin();
void KeyboardEnd();
// Text written to the console when a signal (Ctrl-C, a hangup, a crash) ends
// the program while the keyboard is set up, e.g. to clear a status line.
// Null writes nothing. The text is copied (at most 255 bytes are kept).
void KeyboardSetSignalText(const char* text);
// True when a key is waiting. May wait a few milliseconds for one, so a loop
// around it does not spin a core.
bool KeyWaiting();
// Waits without a time limit until a key is waiting; at the end of the input
// (no terminal, and nothing more to read) it waits until a signal ends the
// program. A loop around it spends no time while nobody types.
void WaitForKey();
// Reads one waiting key; Esc reads 27. -1 at end of input.
int ReadKey();

// The text a signal handler writes before the program ends (set with
// KeyboardSetSignalText), kept where an async-signal-safe handler can read it.
#pragma once

#include <csignal>
#include <cstddef>

inline constexpr std::size_t SignalTextRoom = 256;

extern char signalText[SignalTextRoom];
extern volatile std::sig_atomic_t signalTextLength;

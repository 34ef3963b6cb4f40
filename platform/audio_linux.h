// What the ALSA output layer reports beyond the AudioOutput interface.
#pragma once

#include <cstdint>

// How often the device ran dry since the program started (each one is a gap
// of silence in what was heard, never a change in what was rendered).
std::uint64_t AudioUnderruns();

// Reading a song or a text named on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Larger files are refused: no module or text comes near this, and it keeps
// a wrong name (a device, a huge file) from filling the memory.
inline constexpr std::size_t MaxInputFileBytes = 256u * 1024u * 1024u;

// Reads the whole file. On failure `error` holds the reason (the system's
// message, or "file too large") and false is returned.
bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

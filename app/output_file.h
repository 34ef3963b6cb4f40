// Writing a file the program made (a letter text, a module) whole or not
// at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes the bytes to a temporary file next to `path` and renames it to
// `path` once complete, so a failure never leaves a partial file. On
// failure `error` holds the system's reason and false is returned.
bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

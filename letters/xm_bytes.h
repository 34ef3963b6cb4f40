// Bounds-checked little-endian reads from an XM file held in memory. Every
// read says whether the bytes exist; nothing is ever read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using XmBytes = std::span<const std::uint8_t>;

// True when `count` bytes from `at` lie inside the file (no overflow for any
// values, so sizes taken from the file can be passed as they are).
inline bool XmHolds(XmBytes bytes, std::uint64_t at, std::uint64_t count) {
    return at <= bytes.size() && count <= bytes.size() - at;
}

inline bool XmReadLe16(XmBytes bytes, std::uint64_t at, std::uint16_t& value) {
    if (!XmHolds(bytes, at, 2)) return false;
    value = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    return true;
}

inline bool XmReadLe32(XmBytes bytes, std::uint64_t at, std::uint32_t& value) {
    if (!XmHolds(bytes, at, 4)) return false;
    value = static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
            (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    return true;
}

inline void XmWriteLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void XmWriteLe32(std::uint8_t* at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
}

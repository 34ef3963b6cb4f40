// Reads for the XM reader: little-endian fields, zero-filled when the stream
// ends early, and seeks that cannot wrap.
#include "module/xm_input.h"

#include <cstdint>
#include <cstring>

XmInput XmOpenInput(FileHandle* stream) {
    XmInput in{stream, 0, false};
    const std::int32_t start = FileTell(stream);
    FileSeek(stream, 0, SeekFromEnd);
    const std::int32_t size = FileTell(stream);
    FileSeek(stream, start, SeekFromStart);
    in.size = size > 0 ? size : 0;
    return in;
}

void XmReadBytes(XmInput& in, void* destination, std::int32_t count) {
    if (count <= 0) return;
    std::int32_t delivered = FileRead(destination, count, in.stream);
    if (delivered < 0) delivered = 0;
    if (delivered >= count) return;
    std::memset(static_cast<std::uint8_t*>(destination) + delivered, 0, static_cast<std::size_t>(count - delivered));
    in.exhausted = true;
}

std::uint8_t XmRead8(XmInput& in) {
    std::uint8_t b = 0;
    XmReadBytes(in, &b, 1);
    return b;
}

std::uint16_t XmRead16(XmInput& in) {
    std::uint8_t b[2];
    XmReadBytes(in, b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t XmRead32(XmInput& in) {
    std::uint8_t b[4];
    XmReadBytes(in, b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Positions are formed in 64 bits from unsigned file fields; a target past
// what a 32-bit offset can say stops at the largest one, which every stream
// treats as its end.
void XmSeekTo(XmInput& in, std::int64_t position) {
    if (position < 0) position = 0;
    if (position > INT32_MAX) position = INT32_MAX;
    FileSeek(in.stream, static_cast<std::int32_t>(position), SeekFromStart);
    in.exhausted = false;
}

void XmSkip(XmInput& in, std::int32_t count) {
    FileSeek(in.stream, count, SeekFromCurrent);
    in.exhausted = false;
}

std::int64_t XmTell(XmInput& in) { return FileTell(in.stream); }

std::int64_t XmBytesLeft(XmInput& in) {
    const std::int64_t left = in.size - XmTell(in);
    return left > 0 ? left : 0;
}

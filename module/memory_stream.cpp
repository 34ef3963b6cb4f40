// The memory stream: serves a block of module bytes through the stream
// callbacks. It never fails: reads are shortened at the end of the bytes and
// seeks stay inside 0 .. size.
#include "module/memory_stream.h"

#include <cstring>

#include "module/stream.h"

namespace {

const std::uint8_t* moduleData = nullptr;
std::int32_t moduleSize = 0;
std::int32_t streamPosition = 0;

}  // namespace

void MemoryStreamSetData(const std::uint8_t* data, std::int32_t size) {
    moduleData = data;
    moduleSize = (data != nullptr && size > 0) ? size : 0;
    streamPosition = 0;
}

std::int32_t MemoryStreamPosition() { return streamPosition; }

// The stream is always ready and keeps its position from one open to the
// next; the reader seeks to 0 first anyway.
std::int32_t MemoryOpen(const char*) { return MemoryStreamHandle; }

void MemoryClose(std::int32_t) {}

// A read that reaches or passes the end delivers what is left: exactly the
// count when it ends on the last byte, nothing once at the end. A count of 0
// or less copies nothing.
std::int32_t MemoryRead(void* buffer, std::int32_t count, std::int32_t) {
    if (count <= 0 || streamPosition < 0) return 0;
    std::int32_t n = count;
    if (static_cast<std::int64_t>(streamPosition) + count >= moduleSize) n = moduleSize - streamPosition;
    if (n <= 0) return 0;
    std::memcpy(buffer, moduleData + streamPosition, static_cast<std::size_t>(n));
    streamPosition += n;
    return n;
}

// Only the low 8 bits of the mode count. The sum is formed in 64 bits so an
// absurd offset cannot wrap; the result is held to 0 .. size.
void MemorySeek(std::int32_t, std::int32_t offset, std::int32_t mode) {
    std::int64_t position = streamPosition;
    switch (mode & 0xFF) {
        case SeekFromStart: position = offset; break;
        case SeekFromCurrent: position += offset; break;
        case SeekFromEnd: position = static_cast<std::int64_t>(moduleSize) + offset; break;
        default: break;
    }
    if (position > moduleSize) position = moduleSize;
    if (position < 0) position = 0;
    streamPosition = static_cast<std::int32_t>(position);
}

std::int32_t MemoryTell(std::int32_t) { return streamPosition; }

void InstallMemoryStream() { SetFileCallbacks(MemoryOpen, MemoryClose, MemoryRead, MemorySeek, MemoryTell); }

// The memory stream: serves module bytes held in memory through the five
// stream callbacks. One position for the whole program, so one reader at a time.
#pragma once

#include <cstdint>

inline constexpr std::int32_t MemoryStreamHandle = 666;

// Selects the bytes the stream serves and puts the position at 0. The bytes
// must outlive every read.
void MemoryStreamSetData(const std::uint8_t* data, std::int32_t size);
std::int32_t MemoryStreamPosition();

std::int32_t MemoryOpen(const char* name);
void MemoryClose(std::int32_t handle);
std::int32_t MemoryRead(void* buffer, std::int32_t count, std::int32_t handle);
void MemorySeek(std::int32_t handle, std::int32_t offset, std::int32_t mode);
std::int32_t MemoryTell(std::int32_t handle);

// Installs the five memory-stream callbacks in the stream layer.
void InstallMemoryStream();

// The stream layer: one program-wide set of five installable callbacks and
// the wrappers the XM reader calls. The set is either complete or empty.
#pragma once

#include <cstdint>

using FileOpenCallback = std::int32_t (*)(const char* name);
using FileCloseCallback = void (*)(std::int32_t userHandle);
using FileReadCallback = std::int32_t (*)(void* buffer, std::int32_t count, std::int32_t userHandle);
using FileSeekCallback = void (*)(std::int32_t userHandle, std::int32_t offset, std::int32_t mode);
using FileTellCallback = std::int32_t (*)(std::int32_t userHandle);

struct FileCallbacks {
    FileOpenCallback open;
    FileCloseCallback close;
    FileReadCallback read;
    FileSeekCallback seek;
    FileTellCallback tell;
};

struct FileHandle {
    std::int32_t userHandle;  // never 0 in a live handle
};

inline constexpr std::int32_t SeekFromStart = 0;
inline constexpr std::int32_t SeekFromCurrent = 1;
inline constexpr std::int32_t SeekFromEnd = 2;

extern FileCallbacks fileCallbacks;

// Installs the five callbacks; any null argument clears the whole set.
void SetFileCallbacks(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                      FileSeekCallback seek, FileTellCallback tell);
bool FileCallbacksInstalled();

FileHandle* FileOpen(const char* name);  // null on failure or with no callbacks set
void FileClose(FileHandle* handle);
std::int32_t FileRead(void* buffer, std::int32_t count, FileHandle* handle);
void FileSeek(FileHandle* handle, std::int32_t offset, std::int32_t mode);
std::int32_t FileTell(FileHandle* handle);

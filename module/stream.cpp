// The stream layer: the reader never touches a file or a memory block itself;
// it goes through these five installable callbacks and a small handle record.
#include "module/stream.h"

#include <cstdlib>

FileCallbacks fileCallbacks{};

// A partial set would leave the reader calling through a null pointer, so
// any missing callback empties the whole set.
void SetFileCallbacks(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                      FileSeekCallback seek, FileTellCallback tell) {
    if (open == nullptr || close == nullptr || read == nullptr || seek == nullptr || tell == nullptr) {
        fileCallbacks = FileCallbacks{};
        return;
    }
    fileCallbacks = FileCallbacks{open, close, read, seek, tell};
}

bool FileCallbacksInstalled() { return fileCallbacks.open != nullptr; }

// With no callbacks installed there is nothing to open: null, like any
// failed open.
FileHandle* FileOpen(const char* name) {
    if (!FileCallbacksInstalled()) return nullptr;
    auto* handle = static_cast<FileHandle*>(std::calloc(1, sizeof(FileHandle)));
    if (handle == nullptr) return nullptr;
    handle->userHandle = fileCallbacks.open(name);
    if (handle->userHandle == 0) {
        std::free(handle);
        return nullptr;
    }
    return handle;
}

void FileClose(FileHandle* handle) {
    if (handle == nullptr) return;
    if (fileCallbacks.close != nullptr) fileCallbacks.close(handle->userHandle);
    std::free(handle);
}

std::int32_t FileRead(void* buffer, std::int32_t count, FileHandle* handle) {
    if (handle == nullptr || fileCallbacks.read == nullptr) return 0;
    return fileCallbacks.read(buffer, count, handle->userHandle);
}

void FileSeek(FileHandle* handle, std::int32_t offset, std::int32_t mode) {
    if (handle == nullptr || fileCallbacks.seek == nullptr) return;
    fileCallbacks.seek(handle->userHandle, offset, mode);
}

std::int32_t FileTell(FileHandle* handle) {
    if (handle == nullptr || fileCallbacks.tell == nullptr) return 0;
    return fileCallbacks.tell(handle->userHandle);
}

// The program's read-only data is a private mapping of its file: pages
// dropped with MADV_DONTNEED are read in again from the file if touched.
#include "platform/read_only_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void ReleaseReadOnlyPages(const void* data, std::size_t size) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || data == nullptr) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;  // whole pages only
    const std::uintptr_t last = (begin + size) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Read-only data the program carries (the stored song) is read once, when
// the song loads; its pages can then be handed back to the system.
#pragma once

#include <cstddef>

// Drops the whole pages inside [data, data + size) from memory. Correctness
// never depends on it: read again, the bytes come back from the program file.
void ReleaseReadOnlyPages(const void* data, std::size_t size);

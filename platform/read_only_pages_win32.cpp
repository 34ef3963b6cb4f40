// Windows trims a process's unused pages on its own; nothing to hand back.
#include "platform/read_only_pages.h"

void ReleaseReadOnlyPages(const void*, std::size_t) {}

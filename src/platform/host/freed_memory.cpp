#include "platform/host/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarizo {

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
}

} // namespace zarizo

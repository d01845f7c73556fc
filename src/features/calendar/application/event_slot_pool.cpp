#include "features/calendar/application/event_slot_pool.h"

#include <sys/mman.h>

namespace zarizo {

char *mapSlotChunk(std::size_t size, bool large) {
  // Mapped twice the size and trimmed to an aligned chunk: memory the heap
  // has touched already stays in small pages whatever it is told.
  void *p = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  char *start = static_cast<char *>(p);
  const std::size_t before = (size - reinterpret_cast<std::uintptr_t>(start) % size) % size;
  char *aligned = start + before;
  if (before)
    munmap(start, before);
  munmap(aligned + size, size - before);
  if (large)
    madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

} // namespace zarizo

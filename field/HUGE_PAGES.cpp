// The huge-page hint on the whole 2 MiB pages inside a block.
#include "HUGE_PAGES.h"

#include <sys/mman.h>

#include <cstdint>

void adviseHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = 2u << 20;
  if (block == nullptr || bytes < 2 * huge)
    return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
  if (end > start)
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

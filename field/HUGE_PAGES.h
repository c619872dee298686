// adviseHugePages: asks the kernel to back a large, freshly allocated block
// with transparent huge pages. A 4096 x 4096 picture passes through several
// blocks of 64 to 256 MB on its way to the screen, and faulting them in page
// by page of 4 KiB costs more than the work done in them. Only a hint: on a
// system without huge pages, or for small blocks, nothing changes.
#ifndef HUGE_PAGES_H
#define HUGE_PAGES_H

#include <cstddef>

void adviseHugePages(void* block, size_t bytes);

#endif

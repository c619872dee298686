// fillBlock: fills a large block of floats with one value on all cores. The
// first write to a fresh block faults its pages in, and the kernel zeroes
// each page on one core at a time: a picture's 800 MB take half a second
// on one thread and a few hundredths on all of them. Small blocks are
// filled on the calling thread.
#ifndef BIG_BLOCKS_H
#define BIG_BLOCKS_H

#include <cstddef>

void fillBlock(float* block, size_t count, float value);

#endif

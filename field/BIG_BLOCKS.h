// Passes over a large block of floats on all cores (PARALLEL_ROWS): fillBlock fills it
// with one value, countNonFinite counts its NaN and infinite cells. The
// first write to a fresh block faults its pages in, and the kernel zeroes
// each page on one core at a time: a picture's 800 MB take half a second
// on one thread and a few hundredths on all of them; a count over them is
// bound by the memory's bandwidth, which one core does not reach. Small
// blocks are done on the calling thread.
#ifndef BIG_BLOCKS_H
#define BIG_BLOCKS_H

#include <cstddef>

void fillBlock(float* block, size_t count, float value);

size_t countNonFinite(const float* block, size_t count);

#endif

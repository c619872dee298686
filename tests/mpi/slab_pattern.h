// The known pattern of the live-link tests under MPI: the slab each rank
// holds (blocks of ceil(lines / ranks) planes, or rows of a 2-D field, so
// that the last ranks may hold fewer or none) and the value each cell gets,
// which tells the rank and step that wrote it. tests/mpi/slab_reference.py
// is the same in Python.
#ifndef SLAB_PATTERN_H
#define SLAB_PATTERN_H

struct SLAB_SHARE {
  int first = 0;
  int count = 0;
};

inline SLAB_SHARE slabShare(int xRes, int yRes, int zRes, int ranks, int rank) {
  (void)xRes;
  const int lines = zRes == 1 ? yRes : zRes;
  const int block = (lines + ranks - 1) / ranks;
  SLAB_SHARE share;
  share.first = rank * block < lines ? rank * block : lines;
  const int end = share.first + block < lines ? share.first + block : lines;
  share.count = end - share.first;
  return share;
}

// Exact in float for ranks < 100, steps < 1000.
inline float slabPattern(int rank, int step, long long cell) {
  return float(rank * 100000 + step * 100 + int(cell % 89));
}

#endif

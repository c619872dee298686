// The frame store of QUICKTIME_MOVIE: one allocation per top-down RGB row,
// the size fixed by the first frame, guarded against running out of memory.
#include "QUICKTIME_MOVIE.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

// Keeps captured frames in memory as one flat list of separately allocated RGB rows, each frame's
// rows following those of the frame before. A frame passes through admits, which checks its size
// and the free memory, then through storeFrame, which copies it; only a complete copy fixes the
// size and raises the count. A width of -1 means that no size is fixed yet. Once memory runs out,
// frames are refused until reset, and those already held stay.
QUICKTIME_MOVIE::QUICKTIME_MOVIE()
    : _width(-1),
      _height(-1),
      _frameCount(0),
      _hostByteOrder(false),
      _memoryFullReported(false),
      _sizeMismatchReported(false) {}

QUICKTIME_MOVIE::~QUICKTIME_MOVIE() {
  releaseRows();
}

void QUICKTIME_MOVIE::releaseRows() {
  for (unsigned char* row : _rows) {
    delete[] row;
  }
  _rows.clear();
  _rows.shrink_to_fit();
}

void QUICKTIME_MOVIE::reset() {
  releaseRows();
  std::vector<unsigned char>().swap(_readBack);
  _width = -1;
  _height = -1;
  _frameCount = 0;
  _memoryFullReported = false;
  _sizeMismatchReported = false;
}

const unsigned char* QUICKTIME_MOVIE::row(int index) const {
  assert(index >= 0 && index < rowCount());
  return _rows[static_cast<size_t>(index)];
}

// Width -1 lets any size in. A frame of the right size clears _sizeMismatchReported, so that a
// later run of wrong sizes gets a line of its own. Once memory has run out the refusal is silent,
// its line having been printed.
bool QUICKTIME_MOVIE::admits(int width, int height) {
  if (_width != -1 && (width != _width || height != _height)) {
    if (!_sizeMismatchReported) {
      std::printf(" Movie frame of %d x %d pixels not added: the movie's frames are %d x %d.\n",
                  width, height, _width, _height);
      std::fflush(stdout);
      _sizeMismatchReported = true;
    }
    return false;
  }
  _sizeMismatchReported = false;
  if (_memoryFullReported) {
    return false;
  }
  const long long rowBytes = 3LL * width;
  // Each row costs its pixels plus one pointer in _rows: at 850 x 850 with 8-byte pointers, 850 *
  // (2550 + 8) = 2174300 bytes.
  const long long frameBytes = height * (rowBytes + static_cast<long long>(sizeof(void*)));
  if (!_memoryGuard.fits(frameBytes)) {
    reportMemoryFull();
    return false;
  }
  return true;
}

void QUICKTIME_MOVIE::reportMemoryFull() {
  std::printf(
      " Not enough free memory for another movie frame: capture stops adding frames and keeps "
      "the %d frames it holds for writing.\n",
      _frameCount);
  std::fflush(stdout);
  _memoryFullReported = true;
}

bool QUICKTIME_MOVIE::storeFrame(const unsigned char* topRow, int width, int height,
                                 std::ptrdiff_t rowStride) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  const size_t first = _rows.size();
  try {
    // Grow the list by a quarter rather than doubling: the list is overhead
    // on top of the pixels and should stay small beside them.
    const size_t needed = first + static_cast<size_t>(height);
    if (needed > _rows.capacity()) {
      _rows.reserve(std::max(needed, _rows.capacity() + _rows.capacity() / 4));
    }
    // The capacity reserved above covers the whole frame, so push_back cannot throw and lose the
    // row just allocated.
    for (int y = 0; y < height; ++y) {
      unsigned char* row = new unsigned char[rowBytes];
      std::memcpy(row, topRow + y * rowStride, rowBytes);
      _rows.push_back(row);
    }
  } catch (const std::bad_alloc&) {
    // Back to the row count before this frame, so that _rows holds whole frames only.
    while (_rows.size() > first) {
      delete[] _rows.back();
      _rows.pop_back();
    }
    reportMemoryFull();
    return false;
  }
  _width = width;
  _height = height;
  ++_frameCount;
  return true;
}

bool QUICKTIME_MOVIE::addFrame(const unsigned char* topRow, int width, int height,
                               std::ptrdiff_t rowStride) {
  assert(topRow != nullptr);
  assert(width > 0 && height > 0);
  return admits(width, height) && storeFrame(topRow, width, height, rowStride);
}

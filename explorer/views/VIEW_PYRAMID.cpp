#include "VIEW_PYRAMID.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "PARALLEL_ROWS.h"

float pooledValue(POOLING pooling, const float* cells, int count) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  switch (pooling) {
    case POOLING::MEAN: {
      float sum = 0;
      int used = 0;
      for (int i = 0; i < count; i++) {
        if (!std::isnan(cells[i])) {
          sum += cells[i];
          used++;
        }
      }
      return used > 0 ? sum / used : nan;
    }
    case POOLING::LARGEST: {
      float largest = nan;
      for (int i = 0; i < count; i++) {
        // a NaN never wins a comparison, and any number beats a NaN start
        if (cells[i] > largest || std::isnan(largest)) {
          largest = cells[i];
        }
      }
      return largest;
    }
    case POOLING::FARTHEST: {
      float farthest = nan;
      float distance = -1;
      for (int i = 0; i < count; i++) {
        const float d = std::fabs(cells[i] - 0.5f);
        if (d > distance) {  // false for NaN
          distance = d;
          farthest = cells[i];
        }
      }
      return farthest;
    }
  }
  return nan;
}

namespace {

// One pooling's two and four cell cases, inlined into the loops below.
template <POOLING P>
inline float pooled2(float a, float b) {
  const float cells[2] = {a, b};
  return pooledValue(P, cells, 2);
}

template <>
inline float pooled2<POOLING::MEAN>(float a, float b) {
  if (std::isnan(a)) {
    return b;  // b, or NaN when both are
  }
  return std::isnan(b) ? a : 0.5f * (a + b);
}

// The larger of a and b, the other where one is NaN (std::fmax's rule, in
// a compare and a select that the compiler turns into vector instructions
// where the call to fmax it would not).
inline float largerOf(float a, float b) {
  return a > b || std::isnan(b) ? a : b;
}

template <>
inline float pooled2<POOLING::LARGEST>(float a, float b) {
  return largerOf(a, b);
}

template <POOLING P>
inline float pooled4(float a, float b, float c, float d) {
  const float cells[4] = {a, b, c, d};
  return pooledValue(P, cells, 4);
}

// The cells that are numbers, and 0 for a NaN: added in the same order as
// pooledValue adds them, a skipped cell's +0 changes no sum (a sum from +0
// is never -0), so the mean is pooledValue's to the bit, without branches.
inline float numberOr0(float a) {
  return std::isnan(a) ? 0.0f : a;
}

template <>
inline float pooled4<POOLING::MEAN>(float a, float b, float c, float d) {
  const int used = !std::isnan(a) + !std::isnan(b) + !std::isnan(c) + !std::isnan(d);
  const float sum = 0.0f + numberOr0(a) + numberOr0(b) + numberOr0(c) + numberOr0(d);
  return used > 0 ? sum / static_cast<float>(used) : std::numeric_limits<float>::quiet_NaN();
}

template <>
inline float pooled4<POOLING::LARGEST>(float a, float b, float c, float d) {
  return largerOf(largerOf(a, b), largerOf(c, d));
}

// Four cells of the mean pooling of two rows at once, in GCC's generic
// vectors (made of whatever vector instructions the machine has): the
// operations of pooled4<MEAN>, in the same order, so the same bits. The
// compiler does not vectorise that loop itself: its cells are in pairs.
// Returns the first cell not done.
typedef float FLOAT4 __attribute__((vector_size(16)));
typedef int INT4 __attribute__((vector_size(16)));

int meansOfFours(const float* below, const float* above, float* out, int x, int end) {
  const INT4 even = {0, 2, 4, 6};
  const INT4 odd = {1, 3, 5, 7};
  const FLOAT4 zero = {0, 0, 0, 0};
  const float n = std::numeric_limits<float>::quiet_NaN();
  const FLOAT4 nan = {n, n, n, n};
  for (; x + 4 <= end; x += 4) {
    FLOAT4 b0, b1, a0, a1;
    std::memcpy(&b0, below + 2 * x, sizeof b0);
    std::memcpy(&b1, below + 2 * x + 4, sizeof b1);
    std::memcpy(&a0, above + 2 * x, sizeof a0);
    std::memcpy(&a1, above + 2 * x + 4, sizeof a1);
    const FLOAT4 a = __builtin_shuffle(b0, b1, even);
    const FLOAT4 b = __builtin_shuffle(b0, b1, odd);
    const FLOAT4 c = __builtin_shuffle(a0, a1, even);
    const FLOAT4 d = __builtin_shuffle(a0, a1, odd);
    // -1 where a cell is a number, 0 where it is NaN
    const INT4 na = a == a, nb = b == b, nc = c == c, nd = d == d;
    const FLOAT4 sum = zero + (na ? a : zero) + (nb ? b : zero) + (nc ? c : zero) + (nd ? d : zero);
    const INT4 used = -(na + nb + nc + nd);
    const FLOAT4 mean = sum / __builtin_convertvector(used, FLOAT4);
    const FLOAT4 pooled = used > 0 ? mean : nan;
    std::memcpy(out + x, &pooled, sizeof pooled);
  }
  return x;
}

template <POOLING P>
void poolRows(const FIELD_2D& fine, const CELL_BOX& box, FIELD_2D& coarse, int first, int end) {
  const int fw = fine.xRes();
  const int fh = fine.yRes();
  const int cw = coarse.xRes();
  for (int y = first; y < end; y++) {
    const float* below = fine.data() + static_cast<long long>(2 * y) * fw;
    const float* above = below + fw;
    const bool twoRows = 2 * y + 1 < fh;
    float* out = coarse.data() + static_cast<long long>(y) * cw;
    // the cells with two columns under them, then the last one of an odd width
    const int paired = std::min(box.x1, fw / 2);
    if (twoRows) {
      int x = box.x0;
      if constexpr (P == POOLING::MEAN) {
        x = meansOfFours(below, above, out, x, paired);
      }
      for (; x < paired; x++) {
        out[x] = pooled4<P>(below[2 * x], below[2 * x + 1], above[2 * x], above[2 * x + 1]);
      }
    } else {
      for (int x = box.x0; x < paired; x++) {
        out[x] = pooled2<P>(below[2 * x], below[2 * x + 1]);
      }
    }
    for (int x = std::max(box.x0, paired); x < box.x1; x++) {
      out[x] = twoRows ? pooled2<P>(below[2 * x], above[2 * x]) : below[2 * x];
    }
  }
}

}  // namespace

namespace {

// Pools the rows [first, end) of box's cells of `coarse` on the calling thread.
void poolRowsOf(const FIELD_2D& fine, POOLING pooling, const CELL_BOX& box, FIELD_2D& coarse,
                int first, int end) {
  switch (pooling) {
    case POOLING::MEAN:
      poolRows<POOLING::MEAN>(fine, box, coarse, first, end);
      return;
    case POOLING::LARGEST:
      poolRows<POOLING::LARGEST>(fine, box, coarse, first, end);
      return;
    case POOLING::FARTHEST:
      poolRows<POOLING::FARTHEST>(fine, box, coarse, first, end);
      return;
  }
}

}  // namespace

void poolLevel(const FIELD_2D& fine, POOLING pooling, const CELL_BOX& box, FIELD_2D& coarse) {
  assert(coarse.xRes() == (fine.xRes() + 1) / 2 && coarse.yRes() == (fine.yRes() + 1) / 2);
  const CELL_BOX inside = box.intersected({0, 0, coarse.xRes(), coarse.yRes()});
  if (inside.empty()) {
    return;
  }
  const long long cells = static_cast<long long>(inside.x1 - inside.x0) * (inside.y1 - inside.y0);
  if (cells < 65536) {
    // a stroke's few cells, or a small level: not worth the pool
    poolRowsOf(fine, pooling, inside, coarse, inside.y0, inside.y1);
    return;
  }
  PARALLEL_ROWS::shared().run(inside.y1 - inside.y0, [&](int first, int end) {
    poolRowsOf(fine, pooling, inside, coarse, inside.y0 + first, inside.y0 + end);
  });
}

int levelSide(int n, int level) {
  for (int i = 0; i < level; i++) {
    n = (n + 1) / 2;
  }
  return n;
}

void pooledLevel(int xRes, int yRes, int level, POOLING pooling, const LEVEL0_ROWS& rowsOf,
                 FIELD_2D& out) {
  assert(level >= 0 && level < 31);
  const int band = 1 << level;
  const int outX = levelSide(xRes, level);
  const int outY = levelSide(yRes, level);
  if (out.xRes() != outX || out.yRes() != outY) {
    out = FIELD_2D::unwiped(outX, outY);  // every cell is written below
  }
  // Each output row pools a band of 2^level rows that starts on a multiple
  // of 2^level, as its cells do in the whole pyramid: pooled up on its own,
  // level by level, the band gives the very same row. The rows go out in
  // chunks to the threads as they come free.
  PARALLEL_ROWS::shared().runChunks(outY, 8, [&](int first, int end) {
    std::vector<FIELD_2D> steps(static_cast<size_t>(level) + 1);
    for (int y = first; y < end; y++) {
      const int y0 = y * band;
      const int rows = std::min(band, yRes - y0);
      if (steps[0].yRes() != rows || steps[0].xRes() != xRes) {
        for (int i = 0; i <= level; i++) {
          steps[i] = FIELD_2D::unwiped(levelSide(xRes, i), levelSide(rows, i));
        }
      }
      rowsOf(y0, steps[0]);
      for (int i = 1; i <= level; i++) {
        poolRowsOf(steps[i - 1], pooling, {0, 0, steps[i].xRes(), steps[i].yRes()}, steps[i], 0,
                   steps[i].yRes());
      }
      std::copy(steps[level].data(), steps[level].data() + outX,
                out.data() + static_cast<long long>(y) * outX);
    }
  });
}

CELL_BOX differingBox(const FIELD_2D& a, const FIELD_2D& b) {
  assert(a.xRes() == b.xRes() && a.yRes() == b.yRes());
  const int w = a.xRes();
  std::mutex mutex;
  CELL_BOX box;
  PARALLEL_ROWS::shared().run(a.yRes(), [&](int first, int end) {
    CELL_BOX band;
    for (int y = first; y < end; y++) {
      const float* ra = a.data() + static_cast<long long>(y) * w;
      const float* rb = b.data() + static_cast<long long>(y) * w;
      if (std::memcmp(ra, rb, sizeof(float) * w) == 0) {
        continue;
      }
      // the ends of the differing run, found from both sides: a row that
      // changed everywhere costs two comparisons
      int left = 0;
      while (std::memcmp(ra + left, rb + left, sizeof(float)) == 0) {
        left++;
      }
      int right = w - 1;
      while (std::memcmp(ra + right, rb + right, sizeof(float)) == 0) {
        right--;
      }
      band = band.joined({left, y, right + 1, y + 1});
    }
    if (!band.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      box = box.joined(band);
    }
  });
  return box;
}

CELL_BOX boxAtLevel(const CELL_BOX& box, int level) {
  if (box.empty()) {
    return CELL_BOX();
  }
  // cell c of level L pools cells [c 2^L, (c + 1) 2^L) of level 0
  return {box.x0 >> level, box.y0 >> level, ((box.x1 - 1) >> level) + 1,
          ((box.y1 - 1) >> level) + 1};
}

CELL_BOX VIEW_PYRAMID::replace(FIELD_2D& values, POOLING pooling) {
  const bool same = !_levels.empty() && _finest == 0 && _pooling == pooling &&
                    _xRes == values.xRes() && _yRes == values.yRes();
  const CELL_BOX whole = {0, 0, values.xRes(), values.yRes()};
  if (!same) {
    _pooling = pooling;
    makeLevels(values.xRes(), values.yRes(), 0);
    std::swap(_levels[0], values);
    poolFrom(whole);
    return whole;
  }
  const CELL_BOX changed = differingBox(_levels[0], values);
  std::swap(_levels[0], values);
  poolFrom(changed);
  return changed;
}

CELL_BOX VIEW_PYRAMID::replaceRows(const FIELD_2D& rows, int y0, const CELL_BOX& box) {
  assert(!_levels.empty() && _finest == 0 && rows.xRes() == _xRes);
  const CELL_BOX inside = box.intersected({0, y0, _xRes, std::min(_yRes, y0 + rows.yRes())});
  FIELD_2D& level0 = _levels[0];
  for (int y = inside.y0; y < inside.y1; y++) {
    const float* from = rows.data() + static_cast<long long>(y - y0) * _xRes;
    std::copy(from + inside.x0, from + inside.x1,
              level0.data() + static_cast<long long>(y) * _xRes + inside.x0);
  }
  poolFrom(inside);
  return inside;
}

CELL_BOX VIEW_PYRAMID::startAt(FIELD_2D& coarse, int first, int xRes, int yRes, POOLING pooling) {
  assert(coarse.xRes() == levelSide(xRes, first) && coarse.yRes() == levelSide(yRes, first));
  const bool same =
      !_levels.empty() && _finest == first && _pooling == pooling && _xRes == xRes && _yRes == yRes;
  _pooling = pooling;
  if (!same) {
    makeLevels(xRes, yRes, first);
  }
  assert(first < levels());
  std::swap(_levels[first], coarse);
  if (!same) {
    coarse = FIELD_2D();
  }
  const CELL_BOX whole = {0, 0, xRes, yRes};
  poolFrom(whole);
  return whole;
}

void VIEW_PYRAMID::takeLevel(int index, FIELD_2D& cells) {
  assert(index > _finest && index < levels());
  assert(cells.xRes() == _levels[index].xRes() && cells.yRes() == _levels[index].yRes());
  std::swap(_levels[index], cells);
  const CELL_BOX whole = {0, 0, _xRes, _yRes};
  for (int i = index + 1; i < levels(); i++) {
    poolLevel(_levels[i - 1], _pooling, boxAtLevel(whole, i), _levels[i]);
  }
}

void VIEW_PYRAMID::makeLevels(int xRes, int yRes, int first) {
  _xRes = xRes;
  _yRes = yRes;
  _finest = first;
  _levels.clear();
  _levels.emplace_back();
  int w = xRes, h = yRes;
  while (w > 1 || h > 1) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    // poolFrom writes every cell of the levels above the first
    _levels.push_back(levels() > first ? FIELD_2D::unwiped(w, h) : FIELD_2D());
  }
}

void VIEW_PYRAMID::poolFrom(const CELL_BOX& changed) {
  for (int i = _finest + 1; i < levels(); i++) {
    poolLevel(_levels[i - 1], _pooling, boxAtLevel(changed, i), _levels[i]);
  }
}

int levelOfDetail(double cellsPerPixel, int levels, bool everyCellShown) {
  if (levels <= 1 || !(cellsPerPixel > 1)) {
    return 0;
  }
  // a little slack, so that an exact power of two is not lost to rounding
  const double exponent = std::log2(cellsPerPixel);
  const int level = everyCellShown ? static_cast<int>(std::ceil(exponent - 1e-9))
                                   : static_cast<int>(std::floor(exponent + 1e-9));
  return std::max(0, std::min(levels - 1, level));
}

#include "VIEW_MAPS.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "FREQUENCY.h"
#include "HALF_ROWS_PASS.h"
#include "PARALLEL_ROWS.h"
#include "VIEW_PYRAMID.h"

namespace {

const double kPi = 3.14159265358979323846;

// Largest value of perCell(x, y) over the field's rows, in parallel.
template <typename PER_CELL>
double largestOver(int xRes, int yRes, PER_CELL perCell) {
  std::mutex mutex;
  double largest = 0;
  PARALLEL_ROWS::shared().run(yRes, [&](int first, int end) {
    double local = 0;
    for (int y = first; y < end; y++) {
      for (int x = 0; x < xRes; x++) {
        local = std::max(local, static_cast<double>(perCell(x, y)));
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    largest = std::max(largest, local);
  });
  return largest;
}

template <typename PER_CELL>
void fillRows(FIELD_2D& out, PER_CELL perCell) {
  const int xRes = out.xRes();
  PARALLEL_ROWS::shared().run(out.yRes(), [&](int first, int end) {
    for (int y = first; y < end; y++) {
      float* row = out.data() + static_cast<long long>(y) * xRes;
      for (int x = 0; x < xRes; x++) {
        row[x] = static_cast<float>(perCell(x, y));
      }
    }
  });
}

double signedLog(double x) {
  return x < 0 ? -std::log1p(-x) : std::log1p(x);
}

// Puts value(F) at the shifted cell of every stored element F of the half
// spectrum and value(conj F) at the cell of its conjugate where that one is
// not stored: every cell once, each stored element read once. With
// `sameForConjugate` the one value serves both cells. Rows in parallel; the
// cells a row writes are its own, so the bands never meet.
template <typename VALUE>
void fillFromHalf(const REAL_FFT& spectrum, FIELD_2D& out, bool sameForConjugate, VALUE value) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  const int hw = spectrum.halfWidth();
  std::vector<int> cell(hw), conjugateCell(hw, -1);
  for (int k = 0; k < hw; k++) {
    cell[k] = shiftedCellOfElement(k, w);
    // the conjugates of the columns 0 and (for even W) W / 2 are stored
    if (k >= 1 && w - k >= hw) {
      conjugateCell[k] = shiftedCellOfElement(w - k, w);
    }
  }
  const REAL_FFT::COMPLEX* half = spectrum.half();
  float* cells = out.data();
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int l = first; l < end; l++) {
      float* row = cells + static_cast<long long>(shiftedCellOfElement(l, h)) * w;
      float* mirror =
          cells + static_cast<long long>(shiftedCellOfElement(conjugateElement(l, h), h)) * w;
      const REAL_FFT::COMPLEX* in = half + static_cast<long long>(l) * hw;
      for (int k = 0; k < hw; k++) {
        const float v = static_cast<float>(value(in[k]));
        row[cell[k]] = v;
        if (conjugateCell[k] >= 0) {
          mirror[conjugateCell[k]] =
              sameForConjugate ? v : static_cast<float>(value(std::conj(in[k])));
        }
      }
    }
  });
}

// Largest of perElement over the stored elements, whose conjugates give the
// same figure.
template <typename PER_ELEMENT>
double largestOverHalf(const REAL_FFT& spectrum, PER_ELEMENT perElement) {
  const int hw = spectrum.halfWidth();
  const REAL_FFT::COMPLEX* half = spectrum.half();
  std::mutex mutex;
  double largest = 0;
  PARALLEL_ROWS::shared().run(spectrum.yRes(), [&](int first, int end) {
    double local = 0;
    for (long long i = static_cast<long long>(first) * hw; i < static_cast<long long>(end) * hw;
         i++) {
      local = std::max(local, static_cast<double>(perElement(half[i])));
    }
    std::lock_guard<std::mutex> lock(mutex);
    largest = std::max(largest, local);
  });
  return largest;
}

// Calls cell(x, F) for every column x of row y of a spectrum view in the
// shifted layout, F the stored element whose |F| the cell shows: column 0
// holds element W / 2 of its row, columns 1 .. W - W / 2 - 1 the
// conjugates of elements W - W / 2 - 1 down to 1 of the conjugate row, and
// the columns from W - W / 2 the elements from 0. Each run reads its half
// row in order.
template <typename CELL>
inline void overShiftedRow(const REAL_FFT& spectrum, int y, CELL cell) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  const int hw = spectrum.halfWidth();
  const int mirroredEnd = w - w / 2;
  const int l = elementOfShiftedCell(y, h);
  const REAL_FFT::COMPLEX* direct = spectrum.half() + static_cast<long long>(l) * hw;
  const REAL_FFT::COMPLEX* mirror =
      spectrum.half() + static_cast<long long>(conjugateElement(l, h)) * hw;
  cell(0, direct[w / 2]);
  for (int x = 1; x < mirroredEnd; x++) {
    cell(x, mirror[mirroredEnd - x]);
  }
  for (int x = mirroredEnd; x < w; x++) {
    cell(x, direct[x - mirroredEnd]);
  }
}

}  // namespace

void spectrumView(const REAL_FFT& spectrum, SPECTRUM_VIEW view, FIELD_2D& out, VIEW_RANGE& range) {
  using COMPLEX = REAL_FFT::COMPLEX;
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  if (out.xRes() != w || out.yRes() != h) {
    out = FIELD_2D::unwiped(w, h);  // every cell is written below
  }
  switch (view) {
    case SPECTRUM_VIEW::MAGNITUDE: {
      // |F| as the root of the squares: std::abs of a complex is hypot, which
      // guards against overflow no spectrum of bytes can reach and costs as
      // much as the logarithm; the largest is found from the squares.
      const double top =
          std::sqrt(largestOverHalf(spectrum, [](const COMPLEX& f) { return std::norm(f); }));
      const double largest = std::log1p(top);
      // the logarithm in float, as log(1 + |F|): several times as fast as
      // log1p in double, and off by at most 1e-7 absolute where |F| is tiny,
      // far below the 1 / 255 of a shown byte
      const float scale = largest > 0 ? static_cast<float>(1 / largest) : 0.0f;
      fillFromHalf(spectrum, out, true, [&](const COMPLEX& f) {
        return std::log(1.0f + static_cast<float>(std::sqrt(std::norm(f)))) * scale;
      });
      range = {0, largest, "ln(1+|F|)"};
      break;
    }
    case SPECTRUM_VIEW::PHASE: {
      const double floor =
          1e-6 * largestOverHalf(spectrum, [](const COMPLEX& f) { return std::abs(f); });
      fillFromHalf(spectrum, out, false, [&](const COMPLEX& f) {
        double phase = std::abs(f) < floor ? 0.0 : std::atan2(f.imag(), f.real());
        if (phase <= -kPi) {
          phase = kPi;  // (-pi, pi]
        }
        return (phase + kPi) / (2 * kPi);
      });
      range = {-180, 180, "degrees"};
      break;
    }
    case SPECTRUM_VIEW::REAL:
    case SPECTRUM_VIEW::IMAGINARY: {
      const bool real = view == SPECTRUM_VIEW::REAL;
      auto part = [real](const COMPLEX& f) { return signedLog(real ? f.real() : f.imag()); };
      const double largest =
          largestOverHalf(spectrum, [&](const COMPLEX& f) { return std::fabs(part(f)); });
      fillFromHalf(spectrum, out, real, [&](const COMPLEX& f) {
        return largest > 0 ? 0.5 + 0.5 * part(f) / largest : 0.5;
      });
      range = {-largest, largest, real ? "sign ln(1+|Re F|)" : "sign ln(1+|Im F|)"};
      break;
    }
  }
}

MAGNITUDE_ROWS::MAGNITUDE_ROWS(const REAL_FFT& spectrum) : _spectrum(spectrum) {
  using COMPLEX = REAL_FFT::COMPLEX;
  // the largest and the scale as spectrumView finds them
  const double top =
      std::sqrt(largestOverHalf(spectrum, [](const COMPLEX& f) { return std::norm(f); }));
  const double largest = std::log1p(top);
  _scale = largest > 0 ? static_cast<float>(1 / largest) : 0.0f;
  _range = {0, largest, "ln(1+|F|)"};
}

void MAGNITUDE_ROWS::row(int y, float* out) const {
  const float scale = _scale;
  overShiftedRow(_spectrum, y, [out, scale](int x, const REAL_FFT::COMPLEX& f) {
    out[x] = std::log(1.0f + static_cast<float>(std::sqrt(std::norm(f)))) * scale;
  });
}

namespace {

// How the picture view maps a cell: the value itself for a picture file,
// (f - low) / (high - low) for a raw field; NaN where f or the reference is
// not finite. Shared by the whole view and its coarse levels, so that they
// hold the same numbers.
struct PICTURE_MAP {
  const FIELD_2D& f;
  const FIELD_2D& reference;
  bool raw = false;
  double low = 0;
  double span = 0;

  // Row y of the view into `out`.
  void row(int y, float* out) const {
    const float missing = std::numeric_limits<float>::quiet_NaN();
    const int w = f.xRes();
    const float* cells = f.data() + static_cast<long long>(y) * w;
    const float* against = reference.data() + static_cast<long long>(y) * w;
    if (!raw) {
      for (int x = 0; x < w; x++) {
        const float v = cells[x];
        out[x] = std::isfinite(v) && std::isfinite(against[x]) ? v : missing;
      }
      return;
    }
    const bool spread = span > 0;
    for (int x = 0; x < w; x++) {
      const float v = cells[x];
      const float mapped = spread ? static_cast<float>((v - low) / span) : 0.0f;
      out[x] = std::isfinite(v) && std::isfinite(against[x]) ? mapped : missing;
    }
  }
};

PICTURE_MAP pictureMap(const FIELD_2D& f, bool rawField, const FIELD_2D& reference,
                       VIEW_RANGE& range) {
  PICTURE_MAP map{f, reference};
  if (!rawField) {
    range = {0, 1, ""};
    return map;
  }
  // the extremes of the finite cells (a missing cell has no value to show),
  // over the rows in parallel: they do not depend on the order of the cells
  const int w = reference.xRes();
  std::mutex mutex;
  double low = 0, high = 0;
  bool any = false;
  PARALLEL_ROWS::shared().run(reference.yRes(), [&](int first, int end) {
    float bandLow = std::numeric_limits<float>::infinity();
    float bandHigh = -std::numeric_limits<float>::infinity();
    bool bandAny = false;
    const float* cells = reference.data() + static_cast<long long>(first) * w;
    const long long count = static_cast<long long>(end - first) * w;
    for (long long i = 0; i < count; i++) {
      const float v = cells[i];
      if (std::isfinite(v)) {
        bandLow = std::min(bandLow, v);
        bandHigh = std::max(bandHigh, v);
        bandAny = true;
      }
    }
    if (bandAny) {
      std::lock_guard<std::mutex> lock(mutex);
      low = any ? std::min<double>(low, bandLow) : bandLow;
      high = any ? std::max<double>(high, bandHigh) : bandHigh;
      any = true;
    }
  });
  map.raw = true;
  map.low = low;
  map.span = high - low;
  range = {low, high, ""};
  return map;
}

}  // namespace

void pictureView(const FIELD_2D& f, bool rawField, const FIELD_2D& reference, FIELD_2D& out,
                 VIEW_RANGE& range) {
  if (out.xRes() != f.xRes() || out.yRes() != f.yRes()) {
    out = FIELD_2D::unwiped(f.xRes(), f.yRes());  // every cell is written below
  }
  const PICTURE_MAP map = pictureMap(f, rawField, reference, range);
  PARALLEL_ROWS::shared().run(f.yRes(), [&](int first, int end) {
    for (int y = first; y < end; y++) {
      map.row(y, out.data() + static_cast<long long>(y) * f.xRes());
    }
  });
}

void pictureRows(const FIELD_2D& f, int y0, int y1, FIELD_2D& rows) {
  if (rows.xRes() != f.xRes() || rows.yRes() != y1 - y0) {
    rows = FIELD_2D::unwiped(f.xRes(), y1 - y0);  // every cell is written below
  }
  VIEW_RANGE range;
  const PICTURE_MAP map = pictureMap(f, false, f, range);
  for (int y = y0; y < y1; y++) {
    map.row(y, rows.data() + static_cast<long long>(y - y0) * f.xRes());
  }
}

void pictureLevel(const FIELD_2D& f, bool rawField, int level, FIELD_2D& out, VIEW_RANGE& range) {
  if (!rawField) {
    // the cells are the view's values: the very cells of the whole view
    const PICTURE_MAP map = pictureMap(f, false, f, range);
    pooledLevel(
        f.xRes(), f.yRes(), level, POOLING::MEAN,
        [&](int y0, FIELD_2D& rows) {
          for (int y = 0; y < rows.yRes(); y++) {
            map.row(y0 + y, rows.data() + static_cast<long long>(y) * rows.xRes());
          }
        },
        out);
    return;
  }
  // A raw field's view maps the cells onto [0, 1] through the extremes of
  // the finite ones, which a pass must find first. The mean commutes with
  // that map, so the cells are pooled as they are in the same pass that
  // finds the extremes, and only the level's cells are mapped: the view's
  // cells to rounding (the whole view pools the mapped cells). They are
  // pooled less one of them, so that a field far from 0 keeps the
  // precision of its own spread, and a sixteenth of that, so that no sum of
  // four overflows a float (a power of two: no precision is lost but in
  // the tiniest floats, below 1e-36).
  const long long total = f.totalCells();
  long long firstFinite = 0;
  while (firstFinite < total && !std::isfinite(f.data()[firstFinite])) {
    firstFinite++;
  }
  const float offset = firstFinite < total ? f.data()[firstFinite] : 0.0f;
  const float kPoolScale = 0.0625f;
  const float missing = std::numeric_limits<float>::quiet_NaN();
  std::mutex mutex;
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  pooledLevel(
      f.xRes(), f.yRes(), level, POOLING::MEAN,
      [&](int y0, FIELD_2D& rows) {
        float bandLow = std::numeric_limits<float>::infinity();
        float bandHigh = -std::numeric_limits<float>::infinity();
        const long long count = rows.totalCells();
        const float* __restrict cells = f.data() + static_cast<long long>(y0) * f.xRes();
        float* __restrict into = rows.data();
        const float less = offset * kPoolScale;  // locals, which the stores below cannot change
        const float none = missing;
        long long i = 0;
        // four cells at a time in GCC's generic vectors, which the compiler
        // does not make of this loop itself (its extremes are kept apart)
        typedef float FLOAT4 __attribute__((vector_size(16)));
        typedef int INT4 __attribute__((vector_size(16)));
        const float infinity = std::numeric_limits<float>::infinity();
        FLOAT4 lows = {infinity, infinity, infinity, infinity};
        FLOAT4 highs = -lows;
        const FLOAT4 lessBy = {less, less, less, less};
        const FLOAT4 nones = {none, none, none, none};
        for (; i + 4 <= count; i += 4) {
          FLOAT4 v;
          INT4 bits;
          std::memcpy(&v, cells + i, sizeof v);
          std::memcpy(&bits, cells + i, sizeof bits);
          // finite: the exponent not all ones
          const INT4 finite = (bits & 0x7fffffff) < 0x7f800000;
          lows = (finite & (v < lows)) ? v : lows;
          highs = (finite & (v > highs)) ? v : highs;
          const FLOAT4 moved = finite ? v * kPoolScale - lessBy : nones;
          std::memcpy(into + i, &moved, sizeof moved);
        }
        for (int lane = 0; lane < 4; lane++) {
          bandLow = std::min(bandLow, lows[lane]);
          bandHigh = std::max(bandHigh, highs[lane]);
        }
        for (; i < count; i++) {
          const float v = cells[i];
          const bool finite = std::isfinite(v);
          bandLow = finite && v < bandLow ? v : bandLow;
          bandHigh = finite && v > bandHigh ? v : bandHigh;
          into[i] = finite ? v * kPoolScale - less : none;
        }
        std::lock_guard<std::mutex> lock(mutex);
        low = std::min(low, bandLow);
        high = std::max(high, bandHigh);
      },
      out);
  const double span = static_cast<double>(high) - low;
  PARALLEL_ROWS::shared().run(out.yRes(), [&](int first, int end) {
    float* cells = out.data();
    for (long long i = static_cast<long long>(first) * out.xRes();
         i < static_cast<long long>(end) * out.xRes(); i++) {
      const float pooled = cells[i];
      cells[i] = std::isnan(pooled) ? missing
                 : span > 0
                     ? static_cast<float>((pooled / static_cast<double>(kPoolScale) +
                                           static_cast<double>(offset) - static_cast<double>(low)) /
                                          span)
                     : 0.0f;
    }
  });
  range = {low, high, ""};
}

namespace {

// The largest |F|^2 of each column of the whole view over the rows of one
// row of a level seen so far; flushed into that row's cells when the rows
// move on to another.
class LEVEL_ROW_COLUMNS {
 public:
  LEVEL_ROW_COLUMNS(int width, int level) : _level(level), _columns(static_cast<size_t>(width)) {}
  int row() const { return _row; }
  double* columns() { return _columns.data(); }
  // Starts on `row`, into which the columns go next.
  void start(int row) {
    _row = row;
    std::fill(_columns.begin(), _columns.end(), 0.0);
  }
  // Each block of the level's columns into its cell of `cells` as the root
  // of its largest |F|^2 in float, where that is larger than the cell; the
  // largest |F|^2 seen is kept in `top`. The root and the rounding keep the
  // order, so the largest of such cells is the cell of the largest |F|^2.
  void flush(float* cells, double& top) const {
    const int band = 1 << _level;
    const int w = static_cast<int>(_columns.size());
    for (int bx = 0, x = 0; x < w; bx++) {
      double largest = 0;
      for (const int stop = std::min(w, x + band); x < stop; x++) {
        largest = _columns[x] > largest ? _columns[x] : largest;
      }
      top = largest > top ? largest : top;
      const float cell = static_cast<float>(std::sqrt(largest));
      cells[bx] = cell > cells[bx] ? cell : cells[bx];
    }
  }

 private:
  int _level;
  int _row = -1;
  std::vector<double> _columns;
};

// A band of stored rows: each row's elements 0 .. W / 2 go to the view's row
// that holds it, elements 1 .. W - W / 2 - 1 mirrored to the row that holds
// its conjugate (overShiftedRow), into level rows of the band's own. Two
// sets of columns follow the two level rows a run of rows (or of pairs of
// rows l and H - l, one's view row the other's mirror) goes to.
class MAGNITUDE_LEVEL_BAND : public HALF_ROWS_VISITOR::BAND {
 public:
  MAGNITUDE_LEVEL_BAND(int w, int h, int level, MAGNITUDE_LEVEL_PASS& pass)
      : _w(w), _h(h), _level(level), _pass(pass), _columns{{w, level}, {w, level}} {}

  ~MAGNITUDE_LEVEL_BAND() override {
    flush(_columns[0]);
    flush(_columns[1]);
    _pass.take(std::move(_rows), _top);
  }

  void row(int l, const double* p) override {
    const int mirroredEnd = _w - _w / 2;
    const auto larger = [](double a, double b) { return a > b ? a : b; };
    // view column 0 holds element W / 2, the columns from mirroredEnd the elements from 0
    const int direct = shiftedCellOfElement(l, _h) >> _level;
    const int mirror = conjugateCellOf(l, _h) >> _level;
    double* columns = columnsFor(direct, mirror).columns();
    columns[0] = larger(p[_w / 2], columns[0]);
    for (int k = 0; k < _w / 2; k++) {
      columns[mirroredEnd + k] = larger(p[k], columns[mirroredEnd + k]);
    }
    // columns 1 .. mirroredEnd - 1 hold elements mirroredEnd - 1 down to 1
    columns = columnsFor(mirror, direct).columns();
    for (int k = 1; k < mirroredEnd; k++) {
      columns[mirroredEnd - k] = larger(p[k], columns[mirroredEnd - k]);
    }
  }

 private:
  // The columns of level row `row`: those already on it, else the set not
  // on `alsoWanted` (the row the same stored row's other half goes to),
  // flushed and started on it.
  LEVEL_ROW_COLUMNS& columnsFor(int row, int alsoWanted) {
    for (LEVEL_ROW_COLUMNS& columns : _columns) {
      if (columns.row() == row) {
        return columns;
      }
    }
    LEVEL_ROW_COLUMNS& columns = _columns[0].row() == alsoWanted ? _columns[1] : _columns[0];
    flush(columns);
    columns.start(row);
    return columns;
  }
  void flush(const LEVEL_ROW_COLUMNS& columns) {
    if (columns.row() < 0) {
      return;
    }
    std::vector<float>& cells = _rows[columns.row()];
    cells.resize(static_cast<size_t>(levelSide(_w, _level)), 0.0f);
    columns.flush(cells.data(), _top);
  }

  int _w, _h, _level;
  MAGNITUDE_LEVEL_PASS& _pass;
  LEVEL_ROW_COLUMNS _columns[2];
  std::map<int, std::vector<float>> _rows;
  double _top = 0;
};

}  // namespace

MAGNITUDE_LEVEL_PASS::MAGNITUDE_LEVEL_PASS(int w, int h, int level) : _w(w), _h(h), _level(level) {}

std::unique_ptr<HALF_ROWS_VISITOR::BAND> MAGNITUDE_LEVEL_PASS::band() {
  return std::make_unique<MAGNITUDE_LEVEL_BAND>(_w, _h, _level, *this);
}

void MAGNITUDE_LEVEL_PASS::take(std::map<int, std::vector<float>>&& rows, double top) {
  std::lock_guard<std::mutex> lock(_mutex);
  _top = std::max(_top, top);
  for (auto& row : rows) {
    _rows.emplace_back(row.first, std::move(row.second));
  }
}

void MAGNITUDE_LEVEL_PASS::finish(FIELD_2D& out, VIEW_RANGE& range) {
  const int outX = levelSide(_w, _level);
  const int outY = levelSide(_h, _level);
  if (out.xRes() != outX || out.yRes() != outY) {
    out = FIELD_2D::unwiped(outX, outY);  // every cell is written below
  }
  // each level row is the largest of the bands' rows for it
  std::vector<std::vector<const float*>> parts(static_cast<size_t>(outY));
  for (const auto& row : _rows) {
    parts[static_cast<size_t>(row.first)].push_back(row.second.data());
  }
  const double largest = std::log1p(std::sqrt(_top));
  const float scale = largest > 0 ? static_cast<float>(1 / largest) : 0.0f;
  PARALLEL_ROWS::shared().run(outY, [&](int first, int end) {
    for (int by = first; by < end; by++) {
      float* cells = out.data() + static_cast<long long>(by) * outX;
      std::fill(cells, cells + outX, 0.0f);
      for (const float* from : parts[static_cast<size_t>(by)]) {
        for (int bx = 0; bx < outX; bx++) {
          cells[bx] = from[bx] > cells[bx] ? from[bx] : cells[bx];
        }
      }
      for (int bx = 0; bx < outX; bx++) {
        cells[bx] = std::log(1.0f + cells[bx]) * scale;
      }
    }
  });
  range = {0, largest, "ln(1+|F|)"};
}

void magnitudeLevel(const REAL_FFT& spectrum, int level, FIELD_2D& out, VIEW_RANGE& range) {
  MAGNITUDE_LEVEL_PASS pass(spectrum.xRes(), spectrum.yRes(), level);
  visitHalfRows(spectrum, pass);
  pass.finish(out, range);
}

double largestMagnitude(const FIELD_2D& f) {
  return largestOver(f.xRes(), f.yRes(), [&](int x, int y) {
    return std::isfinite(f(x, y)) ? std::fabs(f(x, y)) : 0.0f;
  });
}

void signedView(const FIELD_2D& d, double scale, FIELD_2D& out, VIEW_RANGE& range,
                const FIELD_2D* missing) {
  if (out.xRes() != d.xRes() || out.yRes() != d.yRes()) {
    out.resizeAndWipe(d.xRes(), d.yRes());
  }
  auto shown = [&](int x, int y) {
    return std::isfinite(d(x, y)) && (missing == nullptr || std::isfinite((*missing)(x, y)));
  };
  const double largest = largestOver(
      d.xRes(), d.yRes(), [&](int x, int y) { return shown(x, y) ? std::fabs(d(x, y)) : 0.0f; });
  const bool flat = !(largest >= 1e-6 * scale) || largest == 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fillRows(out, [&](int x, int y) {
    return !shown(x, y) ? nan : flat ? 0.5 : 0.5 + 0.5 * d(x, y) / largest;
  });
  range = {-largest, largest, ""};
}

void differenceView(const FIELD_2D& difference, const FIELD_2D& f, FIELD_2D& out,
                    VIEW_RANGE& range) {
  signedView(difference, largestMagnitude(f), out, range, &f);
}

void filteredView(const FIELD_2D& g, bool rawField, const FIELD_2D& f, FIELD_2D& out,
                  VIEW_RANGE& range) {
  pictureView(g, rawField, f, out, range);
}

void weightsView(const PASS_MASK& mask, const FIELD_2D& filterWeights, FIELD_2D& out,
                 VIEW_RANGE& range) {
  const int w = mask.xRes();
  const int h = mask.yRes();
  assert(filterWeights.xRes() == w && filterWeights.yRes() == h);
  if (out.xRes() != w || out.yRes() != h) {
    out.resizeAndWipe(w, h);
  }
  const FIELD_2D& weights = mask.weights();
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (long long i = static_cast<long long>(first) * w; i < static_cast<long long>(end) * w;
         i++) {
      out[i] = filterWeights[i] * weights[i];
    }
  });
  range = {0, 1, "weight"};
}

void weightsView(const PASS_MASK& mask, const FREQUENCY_FILTER& filter, FIELD_2D& out,
                 VIEW_RANGE& range) {
  FIELD_2D filterWeights;
  filter.fill(mask.xRes(), mask.yRes(), filterWeights);
  weightsView(mask, filterWeights, out, range);
}

void weightedSpectrumView(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FIELD_2D& filterWeights, FIELD_2D& out, VIEW_RANGE& range) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  assert(mask.xRes() == w && mask.yRes() == h);
  assert(filterWeights.xRes() == w && filterWeights.yRes() == h);
  if (out.xRes() != w || out.yRes() != h) {
    out.resizeAndWipe(w, h);
  }
  // The filter is even in (u, v), so only the mask needs its mirror cell.
  std::vector<int> element(w), mirror(w);
  for (int x = 0; x < w; x++) {
    element[x] = elementOfShiftedCell(x, w);
    mirror[x] = conjugateCellOf(element[x], w);
  }
  const FIELD_2D& weights = mask.weights();
  std::mutex mutex;
  double largest = 0;
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    double local = 0;
    for (int y = first; y < end; y++) {
      const int l = elementOfShiftedCell(y, h);
      const int my = conjugateCellOf(l, h);
      for (int x = 0; x < w; x++) {
        const double m = 0.5 * (static_cast<double>(weights(x, y)) + weights(mirror[x], my));
        const double s = std::log1p(std::abs(spectrum.at(element[x], l)) * m * filterWeights(x, y));
        out(x, y) = static_cast<float>(s);
        local = std::max(local, s);
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    largest = std::max(largest, local);
  });
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (long long i = static_cast<long long>(first) * w; i < static_cast<long long>(end) * w;
         i++) {
      out[i] = largest > 0 ? static_cast<float>(out[i] / largest) : 0.0f;
    }
  });
  range = {0, largest, "ln(1+|wF|)"};
}

void weightedSpectrumView(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FREQUENCY_FILTER& filter, FIELD_2D& out, VIEW_RANGE& range) {
  FIELD_2D filterWeights;
  filter.fill(spectrum.xRes(), spectrum.yRes(), filterWeights);
  weightedSpectrumView(spectrum, mask, filterWeights, out, range);
}

namespace {

FIELD_2D fieldOfDoubles(const std::vector<double>& cells, int xRes, int yRes) {
  assert(cells.size() == static_cast<size_t>(xRes) * yRes);
  FIELD_2D out(xRes, yRes);
  for (size_t i = 0; i < cells.size(); i++) {
    out[static_cast<int>(i)] = static_cast<float>(cells[i]);
  }
  return out;
}

}  // namespace

void windowedView(const FIELD_2D& f, const ANALYSIS& analysis, FIELD_2D& out, VIEW_RANGE& range,
                  const FIELD_2D* missing) {
  std::vector<double> cells;
  if (analysis.kind == ANALYSIS_KIND::WINDOW) {
    windowedField(f, analysis.window, cells);
  } else {
    centredField(f, cells);
  }
  signedView(fieldOfDoubles(cells, f.xRes(), f.yRes()), largestMagnitude(f), out, range, missing);
}

void periodicView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, bool rawField,
                  FIELD_2D& out, VIEW_RANGE& range) {
  pictureView(decomposition.periodicField(), rawField, f, out, range);
}

void smoothView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, FIELD_2D& out,
                VIEW_RANGE& range) {
  signedView(decomposition.smoothField(), largestMagnitude(f), out, range, &f);
}

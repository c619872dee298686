// REAL_FFT: the unnormalised 2-D DFT of a real W x H field, kept as
// FFTW's half spectrum (elements k = 0 .. W / 2 of every row l; the others
// follow from F(k, l) = conj F(-k, -l)), with FFTW's real-to-complex forward
// and complex-to-real inverse transforms over all cores. Plans are made once
// per size (estimated) and kept; all calls come from one thread.
//
// A big forward transform is done as 1-D transforms split over the cores by
// hand (PARALLEL_ROWS): real-to-complex rows, then complex columns, a few
// columns at a time gathered into a contiguous block. FFTW's own threaded
// 2-D plans cost several times their neighbours at some sizes (20000 x 10000
// took 9 s where 16384^2 takes 0.6 s, the threads mostly waiting on each
// other); 1-D plans on independent rows and columns cost what the size says.
//
// An edit of a few rows is followed by transforming those rows alone again
// (forwardEdited): the row transforms of the last field are kept for it.
//
// Layout: element (k, l) of the half spectrum is half()[l * halfWidth() + k],
// k the horizontal and l the vertical frequency index, as FIELD_2D_FFT lays
// out F(u, v) for cell (x, y) = x + y * xRes. Its elements are
// std::complex<double>, which FFTW documents as the same bytes as its own
// complex type; FFTW's plans are kept out of this header (PLANS), so that a
// user compiles without FFTW's.
#ifndef REAL_FFT_H
#define REAL_FFT_H

#include <complex>
#include <memory>
#include <vector>

#include "FIELD_2D.h"
#include "FREQUENCY.h"

class REAL_FFT {
 public:
  using COMPLEX = std::complex<double>;

  REAL_FFT();
  ~REAL_FFT();
  REAL_FFT(const REAL_FFT&) = delete;
  REAL_FFT& operator=(const REAL_FFT&) = delete;

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int halfWidth() const { return _xRes / 2 + 1; }
  long long halfCells() const { return static_cast<long long>(halfWidth()) * _yRes; }

  // Transforms the cells of f. A new size gets new buffers and plans.
  void forward(const FIELD_2D& f);
  // Transforms W x H doubles, row by row (the input is left as it was).
  void forward(const double* cells, int xRes, int yRes);

  // forward(f) begun while f is read, its rows transformed by the reading
  // threads as they come in, in their cache. startRows sizes the object;
  // transformRows then transforms rows [first, end) of f (callers on several
  // threads at once take distinct rows); finishRows transforms the rows not
  // given and the columns. The result is forward(f)'s when the rows given
  // held f's values then. Fields too small to split are transformed whole by
  // finishRows.
  void startRows(int xRes, int yRes);
  void transformRows(const FIELD_2D& f, int first, int end);
  void finishRows(const FIELD_2D& f);

  // forward(f) after an edit: f differs from the field the last call
  // transformed only in rows [first, end) when this object's last transform
  // was forwardEdited too, of a field of f's size; then only those rows are
  // transformed again, and every column. Otherwise all of f is transformed.
  // Takes the split path's arithmetic whatever the size (the spectrum of a
  // split forward(f) bit for bit: within rounding of the 2-D plan's), and
  // keeps the row transforms for the next edit (16 bytes a half-spectrum
  // element more, held until another kind of transform or another size).
  void forwardEdited(const FIELD_2D& f, int first, int end);

  const COMPLEX* half() const { return _half; }

  // Element (k, l) of the full spectrum, 0 <= k < W, 0 <= l < H.
  COMPLEX at(int k, int l) const {
    if (k < halfWidth()) {
      return _half[static_cast<long long>(l) * halfWidth() + k];
    }
    const int ck = conjugateElement(k, _xRes);
    const int cl = conjugateElement(l, _yRes);
    return std::conj(_half[static_cast<long long>(cl) * halfWidth() + ck]);
  }

  // The real inverse DFT of a half spectrum of this size, divided by W * H,
  // into out (W * H doubles, row by row). `half` is left as it was. It must
  // be the half of a Hermitian spectrum (the transform of a real field, times
  // weights that are equal at k and -k): FFTW reads the columns k = 0 and
  // k = W / 2 as if they were.
  void inverse(const COMPLEX* half, double* out);

  // Sets the number of threads later plans use (0: one per core).
  static void useThreads(int threads);
  // Forward transforms of at least this many cells, planned from now on,
  // take the split path (tests make small ones take it).
  static void splitFrom(long long cells);
  static long long splitFrom();
  // Whether this object's forward transform takes the split path.
  bool split() const { return _split; }

 private:
  void resize(int xRes, int yRes);
  void release();
  // The split path's row and column plans, made once for this size.
  void planSplit();
  // The split path: row transforms of the rows y in [rowFirst, rowEnd)
  // with needed(y) that `row(y, buffer)` fills with W doubles, into `rows`
  // (the half spectrum or the kept rows), then the column transforms of
  // `rows` into the half spectrum.
  template <typename ROW, typename NEEDED>
  void forwardSplit(const ROW& row, const NEEDED& needed, COMPLEX* rows, int rowFirst, int rowEnd);
  void forwardSplitFrom(const FIELD_2D& f);

  int _xRes = 0;
  int _yRes = 0;
  double* _cells = nullptr;       // forward input, W * H
  COMPLEX* _half = nullptr;       // forward output
  COMPLEX* _scratch = nullptr;    // inverse input (FFTW's inverse overwrites it)
  double* _inverseOut = nullptr;  // inverse output
  bool _split = false;
  // forwardEdited's row transforms of the field it last transformed, kept
  // while _rowsKept
  COMPLEX* _rows = nullptr;
  bool _rowsKept = false;
  // FFTW's plans of this size: the forward and inverse 2-D plans, or on the
  // split path the row plan and the plans of a block of columns.
  struct PLANS;
  std::unique_ptr<PLANS> _plans;
  // Between startRows and finishRows, on the split path: 1 for each row
  // transformed by transformRows (each written by one thread only).
  std::vector<char> _rowsTransformed;
};

#endif

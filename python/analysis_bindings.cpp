// The spectral library's numbers on NumPy arrays: the radial profile, the
// periodic plus smooth decomposition, the windowed field and the filtered
// field. Every option is parsed by the library's own parser, so a wrong one
// raises ValueError with its message. The library objects keep their FFTW
// plans and buffers from one call of a size to the next: made afresh for
// each call, their allocation and first touch cost 2 to 3 times the work
// itself at 4096^2. The price is the buffers of the last size each function
// met, held until the interpreter ends.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ARRAY_FIELDS.h"
#include "BIG_BLOCKS.h"
#include "BINDINGS.h"
#include "DATA_WINDOW.h"
#include "FILTERED_FIELD.h"
#include "FOURIER_ANALYSIS.h"
#include "FREQUENCY.h"
#include "FREQUENCY_FILTER.h"
#include "LIBRARY_LOCK.h"
#include "MISSING_CELLS.h"
#include "PASS_MASK.h"
#include "PERIODIC_SMOOTH.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "VOLUME_BINDINGS.h"

namespace py = pybind11;

namespace {

// What a call holds per cell at most: the float cells, the transform's
// doubles and half spectrum, the results and the arrays they go into.
const long long kBytesPerCell = 56;

// Takes the window with its parameter as one text: "kaiser:8" goes whole to parseDataWindow, whose
// message becomes the ValueError. Uses Python objects, so callers run it before they release the
// GIL.
DATA_WINDOW parsedWindow(const py::handle& text) {
  if (!py::isinstance<py::str>(text)) {
    throw py::type_error("window must be a name such as \"hann\" or \"kaiser:8\", not " +
                         py::str(py::type::of(text)).cast<std::string>());
  }
  DATA_WINDOW window;
  std::string message;
  if (!parseDataWindow(text.cast<std::string>(), window, message)) {
    throw py::value_error(message);
  }
  return window;
}

// Writes a Python number as text so that it can go through the same period parsers as an option
// typed as text. Strings are refused here, even those that spell a number, and so are complex
// values, which have no single double to print.
std::string numberText(const py::handle& value, const char* option) {
  if (!PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr()) ||
      py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(option) + " must be a period in pixels (a number)");
  }
  char text[64];
  // 17 significant digits bring back the same double when parsed: 8 becomes "8" and 0.1 becomes
  // "0.10000000000000001". The longest such text has 24 characters, well inside the buffer.
  std::snprintf(text, sizeof text, "%.17g", value.cast<double>());
  return text;
}

// Flattens the profiles into columns of one length, a row for each bin, frame after frame:
// profiles of 3 and 2 bins give 5 rows whose frame column reads 0, 0, 0, 1, 1. It creates Python
// objects, so it runs with the GIL held.
py::dict profileDict(const std::vector<std::vector<PROFILE_BIN>>& profiles, bool stack) {
  // The rows are counted first because the arrays are made at their final size; frames need not
  // have equal numbers of bins.
  size_t rows = 0;
  for (const auto& bins : profiles) {
    rows += bins.size();
  }
  const py::ssize_t n = static_cast<py::ssize_t>(rows);
  py::array_t<long long> bin(n), cells(n), frame(n);
  py::array_t<double> radius(n), period(n), meanPower(n), anisotropy(n);
  long long* binOut = bin.mutable_data();
  long long* cellsOut = cells.mutable_data();
  long long* frameOut = frame.mutable_data();
  double* radiusOut = radius.mutable_data();
  double* periodOut = period.mutable_data();
  double* powerOut = meanPower.mutable_data();
  double* anisotropyOut = anisotropy.mutable_data();
  size_t i = 0;
  for (size_t t = 0; t < profiles.size(); t++) {
    for (const PROFILE_BIN& b : profiles[t]) {
      frameOut[i] = static_cast<long long>(t);
      binOut[i] = b.bin;
      radiusOut[i] = b.radius;
      periodOut[i] = b.period;
      cellsOut[i] = b.cells;
      powerOut[i] = b.meanPower;
      // A numeric column cannot leave a cell empty, so NaN marks a bin without an anisotropy, and
      // anisotropyDb is not read for it.
      anisotropyOut[i] =
          b.hasAnisotropy ? b.anisotropyDb : std::numeric_limits<double>::quiet_NaN();
      i++;
    }
  }
  py::dict out;
  // The frame column is filled in either case but handed out only for a stack, so a single field's
  // dict has no "frame" key.
  if (stack) {
    out["frame"] = frame;
  }
  out["bin"] = bin;
  out["radius"] = radius;
  out["period"] = period;
  out["cells"] = cells;
  out["mean_power"] = meanPower;
  out["anisotropy_db"] = anisotropy;
  return out;
}

// missing="raise": refused, counted, when a holds a NaN or infinite cell.
void refuseMissingCells(const py::handle& value) {
  using FLOATS = py::array_t<float, py::array::forcecast | py::array::c_style>;
  // Unlike FLOAT_ARRAY this asks for C order, because the count below walks one plain run of cells
  // from a pointer and cannot follow strides.
  const FLOATS cells = FLOATS::ensure(value);
  if (!cells) {
    PyErr_Clear();
    return;  // not an array of numbers: the usual checks say so
  }
  // Counts over the whole array, all frames together, and after the conversion to float32: a
  // float64 cell of 1e300 has become infinite by then and counts as missing.
  const size_t count = countNonFinite(cells.data(), static_cast<size_t>(cells.size()));
  if (count > 0) {
    throw py::value_error("a holds " + std::to_string(count) + " missing cell" +
                          (count == 1 ? "" : "s") + " (NaN or infinite) of " +
                          std::to_string(cells.size()) +
                          "; missing=\"mean\" takes each as the mean of the finite cells");
  }
}

// Settles the options first, then takes one of two ways: a volume goes to shellProfileOf as a
// whole, while a field or stack is transformed and profiled frame by frame. Both end in
// profileDict, so the keys are the same but for "frame".
py::dict radialProfileOf(const py::handle& value, const py::object& window, bool periodicSmooth,
                         int dims, const py::object& cellSize, const std::string& missing) {
  if (missing != "mean" && missing != "raise") {
    throw py::value_error("missing must be \"mean\" or \"raise\", not \"" + missing + "\"");
  }
  // Runs before any frame is worked out, so a stack with one bad cell in its last frame is refused
  // without computing the others.
  if (missing == "raise") {
    refuseMissingCells(value);
  }
  ANALYSIS analysis = ANALYSIS::none();
  // An ANALYSIS is made either as windowed or as periodic plus smooth, so a request for both is
  // refused rather than one silently winning.
  if (!window.is_none() && periodicSmooth) {
    throw py::value_error("radial_profile takes a window or periodic_smooth=True, not both");
  }
  if (!window.is_none()) {
    analysis = ANALYSIS::windowed(parsedWindow(window));
  } else if (periodicSmooth) {
    analysis = ANALYSIS::periodicSmooth();
  }
  if (dims != 2 && dims != 3) {
    throw py::value_error("dims must be 2 (a field, or a stack of fields) or 3 (a volume), not " +
                          std::to_string(dims));
  }
  // Needs dims already known to be 2 or 3, since the number of sizes that may be given depends on
  // it.
  const CELL_SIZE cell = cellSizeOf(cellSize, dims);
  if (dims == 3) {
    // A volume yields a single profile, wrapped in a list of one; its depth is no frame axis,
    // hence stack is false.
    return profileDict({shellProfileOf(value, analysis, cell)}, false);
  }
  const ARRAY_CELLS cells = checkedCells(value, "a", true);
  // Asks for the dimensions rather than the frame count, so an array of shape (1, H, W) still
  // counts as a stack and gets its "frame" column.
  const bool stack = py::array(cells.array).ndim() == 3;
  checkProcess();
  // One frame's cells are enough to count, however long the stack, because the loop below reuses
  // its buffers from frame to frame. A 4096 x 4096 frame asks for 16777216 * 56 = 939524096 bytes.
  checkMemory(cells.frameCells() * kBytesPerCell);
  std::vector<std::vector<PROFILE_BIN>> profiles(cells.frames);
  {
    // The GIL goes before the lock is taken, and the lock, declared second, is let go before the
    // GIL is taken back. In the other order a thread could hold the lock while waiting for the
    // GIL, and another hold the GIL while waiting for the lock, so neither would go on. Nothing in
    // this block may touch a Python object.
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    // These statics are shared by every call, so they may be made and used only while LIBRARY_LOCK
    // is held. Each frame overwrites the spectrum of the one before.
    static FOURIER_ANALYSER analyser;
    static REAL_FFT spectrum;
    static RADIAL_PROFILER profiler;
    FIELD_2D field, filled;
    for (int t = 0; t < cells.frames; t++) {
      cells.copyFrame(t, field);
      // NaN and infinite cells count as the mean of the finite ones, as in
      // the explorer; a field with none is taken as it is, without a copy
      const bool missing = countMissingCells(field) > 0;
      // This flag concerns the current frame alone and hides the string parameter of the same name
      // inside the loop.
      if (missing) {
        fillMissingCells(field, filled);
      }
      // The choice is between two fields of the same type, so it gives a reference and copies no
      // cells.
      analyser.analyse(missing ? filled : field, analysis, spectrum);
      // Each result is kept as plain C++ data; the Python arrays wait for profileDict, after the
      // GIL is back.
      profiles[t] = profiler.profile(spectrum, cell);
    }
  }
  return profileDict(profiles, stack);
}

// Decomposes one field, no stack, and returns both parts turned back to the array's row order. The
// parts stay double, so their sum gives the float32 input back to rounding.
py::tuple periodicSmoothOf(const py::handle& value) {
  const ARRAY_CELLS cells = checkedCells(value, "a", false);
  checkProcess();
  checkMemory(cells.frameCells() * kBytesPerCell);
  py::array_t<double> periodic = newArray<double>(cells.height, cells.width);
  py::array_t<double> smooth = newArray<double>(cells.height, cells.width);
  // The output pointers are taken while the GIL is held, so that the block below writes through
  // plain pointers only.
  double* periodicOut = periodic.mutable_data();
  double* smoothOut = smooth.mutable_data();
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    static PERIODIC_SMOOTH decomposition;
    FIELD_2D field;
    cells.copyFrame(0, field);
    decomposition.decompose(field);
    // The parts live in the static decomposition and the next call overwrites them, so they are
    // copied out before the lock is released.
    copyFlipped(decomposition.periodic().data(), cells.width, cells.height, periodicOut);
    copyFlipped(decomposition.smooth().data(), cells.width, cells.height, smoothOut);
  }
  return py::make_tuple(periodic, smooth);
}

// Gives the windowed field itself, without a transform. The window is parsed before the array is
// looked at, so a misspelt name costs no conversion.
py::array_t<double> windowedOf(const py::handle& value, const py::handle& window) {
  const DATA_WINDOW parsed = parsedWindow(window);
  const ARRAY_CELLS cells = checkedCells(value, "a", false);
  checkProcess();
  checkMemory(cells.frameCells() * kBytesPerCell);
  py::array_t<double> out = newArray<double>(cells.height, cells.width);
  double* target = out.mutable_data();
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    FIELD_2D field;
    cells.copyFrame(0, field);
    // A local buffer, freed when the block ends; unlike the functions with static objects, this
    // one keeps nothing between calls.
    std::vector<double> weighted;
    windowedField(field, parsed, weighted);
    copyFlipped(weighted.data(), cells.width, cells.height, target);
  }
  return out;
}

// Builds the filter from Python options by writing each as text for the library's parsers. With
// none of the three cutoffs the kind stays as FREQUENCY_FILTER sets it, yet shape and order are
// still checked, so a wrong shape is refused even then.
FREQUENCY_FILTER parsedFilter(const py::object& lowpass, const py::object& highpass,
                              const py::object& bandpass, const py::handle& shape,
                              const py::object& order) {
  FREQUENCY_FILTER filter;
  // Each test gives 0 or 1, so the sum counts the cutoffs given; lowpass with bandpass makes 2 and
  // is refused.
  const int given = !lowpass.is_none() + !highpass.is_none() + !bandpass.is_none();
  if (given > 1) {
    throw py::value_error("filtered takes one of lowpass, highpass and bandpass");
  }
  std::string error;
  if (!lowpass.is_none()) {
    filter.kind = FILTER_KIND::LOW;
    if (!parsePeriod("lowpass", numberText(lowpass, "lowpass"), filter.period, error)) {
      throw py::value_error(error);
    }
  } else if (!highpass.is_none()) {
    filter.kind = FILTER_KIND::HIGH;
    if (!parsePeriod("highpass", numberText(highpass, "highpass"), filter.period, error)) {
      throw py::value_error(error);
    }
  } else if (!bandpass.is_none()) {
    filter.kind = FILTER_KIND::BAND;
    // The tuple constructor converts any iterable, so a list or an array of two periods serves as
    // well; what cannot be iterated raises Python's own TypeError.
    const py::tuple band = py::tuple(py::reinterpret_borrow<py::object>(bandpass));
    if (band.size() != 2) {
      throw py::value_error("bandpass must be two periods (P1, P2) in pixels, P1 < P2");
    }
    // The pair is joined in the form parseBand reads: (4, 16) becomes "4:16". The order of the two
    // periods is left to that parser.
    const std::string text =
        numberText(band[0], "bandpass") + ":" + numberText(band[1], "bandpass");
    if (!parseBand("bandpass", text, filter.bandShort, filter.bandLong, error)) {
      throw py::value_error(error);
    }
  }
  if (!py::isinstance<py::str>(shape)) {
    throw py::type_error("shape must be \"ideal\", \"gaussian\" or \"butterworth\"");
  }
  std::string shapeText = shape.cast<std::string>();
  if (!order.is_none()) {
    // Compares the whole text, so order=3 with "butterworth:2" is refused too, which leaves no
    // doubt about which order counts. With plain "butterworth" the text becomes "butterworth:3".
    if (shapeText != "butterworth") {
      throw py::value_error("order is the order of the butterworth shape, not of \"" + shapeText +
                            "\"");
    }
    shapeText += ":" + py::str(order).cast<std::string>();
  }
  if (!parseShape(shapeText, filter.shape, filter.order, error)) {
    throw py::value_error(error);
  }
  return filter;
}

// The mask of an array in the layout of np.fft.fftshift(np.fft.fft2(a)) as
// the library's mask of the field: column x of the field's shifted layout
// holds element k, row y element l; the array's row r is the field's row
// H - 1 - r, whose transform has element l where the array's has -l.
void maskOfArray(const ARRAY_CELLS& mask, FIELD_2D& out) {
  // Works by element numbers rather than by flipping rows, because the mean's row H // 2 must land
  // on the mean again. For even H a plain flip would move it one row off: with H = 4, row 2 would
  // go to row 1.
  const int w = mask.width;
  const int h = mask.height;
  FIELD_2D array;
  mask.copyFrame(0, array);  // flipped: array row r at field row h - 1 - r
  out.resizeAndWipe(w, h);
  for (int y = 0; y < h; y++) {
    const int l = elementOfShiftedCell(y, h);
    // With h = 4 and l = 1 the conjugate element is 3, and (3 + 2) % 4 = 1 is the row of frequency
    // -1 in the order -2, -1, 0, 1. For l = 0 it gives h / 2, the mean's row.
    const int r = (conjugateElement(l, h) + h / 2) % h;  // np.fft.fftshift row of -l
    // copyFrame put array row r at field row h - 1 - r, so this index undoes that flip and reads
    // the caller's row r.
    const float* row = array.data() + static_cast<long long>(h - 1 - r) * w;
    for (int x = 0; x < w; x++) {
      const int k = elementOfShiftedCell(x, w);
      // Columns are not flipped between array and field, so k is used without its conjugate: for w
      // = 5, element 0 is read from column 2.
      out(x, y) = row[(k + w / 2) % w];
    }
  }
}

// Transforms the field, weighs its spectrum by the mask and the filter, and copies the real result
// out. The ARRAY_CELLS and the output array are declared outside the block without the GIL,
// because releasing their references needs it.
py::array_t<float> filteredOf(const py::handle& value, const py::object& lowpass,
                              const py::object& highpass, const py::object& bandpass,
                              const py::handle& shape, const py::object& order,
                              const py::object& mask) {
  const FREQUENCY_FILTER filter = parsedFilter(lowpass, highpass, bandpass, shape, order);
  const ARRAY_CELLS cells = checkedCells(value, "a", false);
  ARRAY_CELLS maskCells;
  if (!mask.is_none()) {
    maskCells = checkedCells(mask, "mask", false);
    // maskOfArray sizes its result from the mask alone, and the weights are set on a PASS_MASK of
    // the field's size, so the two must agree before either is used.
    if (maskCells.width != cells.width || maskCells.height != cells.height) {
      throw py::value_error("mask has " + std::to_string(maskCells.height) + " x " +
                            std::to_string(maskCells.width) + " cells, but a has " +
                            std::to_string(cells.height) + " x " + std::to_string(cells.width));
    }
  }
  checkProcess();
  checkMemory(cells.frameCells() * kBytesPerCell);
  py::array_t<float> out = newArray<float>(cells.height, cells.width);
  float* target = out.mutable_data();
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    static REAL_FFT spectrum;
    static FILTERED_FIELD filtered;
    FIELD_2D field;
    cells.copyFrame(0, field);
    spectrum.forward(field);
    PASS_MASK passMask(cells.width, cells.height);
    // A null pointer means that no mask was given, since checkedCells sets cells for every array
    // it accepts; the PASS_MASK then stays as constructed.
    if (maskCells.cells != nullptr) {
      FIELD_2D weights;
      maskOfArray(maskCells, weights);
      passMask.setWeights(weights);
    }
    filtered.update(spectrum, passMask, filter);
    // The filtered field belongs to a static object, so it is copied while the lock is still held.
    copyFlipped(filtered.filtered().data(), cells.width, cells.height, target);
  }
  return out;
}

}  // namespace

// The argument names and defaults here are what Python callers see, and the help texts state the
// formulas and units, so a change to either behaviour or defaults has to be made in both places.
void bindAnalysis(py::module_& module) {
  // The options after "a" can be given by keyword only. As an example of the binning, N = 256 and
  // r = 0.1 give b = floor(25.6 + 0.5) = 26, reported with radius 26 / 256 = 0.1015625 and a
  // period of about 9.85 pixels.
  module.def("_radial_profile", &radialProfileOf, py::arg("a"), py::kw_only(),
             py::arg("window") = py::none(), py::arg("periodic_smooth") = false,
             py::arg("dims") = 2, py::arg("cell_size") = 1.0, py::arg("missing") = "mean",
             R"(Returns a dict of ndarrays.

The radially averaged power spectrum of a (H, W), or of every frame of a stack
(T, H, W), and its anisotropy. G is the unnormalised 2-D DFT of a (window=None),
of (a - mean a) times the window (window="hann", "blackman", "tukey[:A]",
"kaiser[:B]"), or of the periodic part of Moisan's decomposition
(periodic_smooth=True). With N = max(W, H), a frequency of radius
r = sqrt((u / W)^2 + (v / H)^2) cycles per pixel goes into bin
b = floor(r N + 0.5). One row per bin that holds a cell, bins increasing:
  bin            int64
  radius         b / N, cycles per pixel
  period         N / b, pixels per cycle (inf for bin 0)
  cells          int64, the number of frequencies in the bin
  mean_power     the mean of |G|^2 / (W H) over the bin: white noise of
                 variance s^2 gives s^2 past bin 0
  anisotropy_db  10 log10(var / mean^2), var the population variance of
                 |G|^2 / (W H) over the bin; NaN for a bin of one cell, a mean
                 of 0, or var <= 1e-6 mean^2 (the CSV's empty field)
A stack adds "frame" (int64), the frame of each row; the rows run frame by frame.
cell_size: the cell's size, one number or (dx, dy): dx along the last axis, dy
along the rows ((dx, dy, dz) with dims=3). Frequencies are then in cycles per
unit length: r = sqrt((u / (W dx))^2 + (v / (H dy))^2), and N above becomes the
longest side L = max(W dx, H dy), so radius b / L and period L / b are in those
units. Unit cells (the default) give the bins in cycles per pixel, as above.
With dims=3, a is a volume (D, H, W) and the profile its shell profile, the
same keys: N = max(W, H, D), r = sqrt((u / W)^2 + (v / H)^2 + (w / D)^2)
cycles per cell, mean_power the mean of |G|^2 / (W H D) over the shell, G the
3-D DFT of a, of (a - mean a) times the window along each axis, or of the
periodic part of the 3-D decomposition (faces instead of edges).
The cells are taken as float32; the arithmetic is double. NaN and infinite
cells are missing: with missing="mean" (the default) each is taken as the mean
of the frame's finite cells (in double, rounded to float32), as the explorer
takes them; missing="raise" refuses them with a ValueError saying how many.)");
  module.def("_periodic_smooth", &periodicSmoothOf, py::arg("a"),
             R"(Returns (periodic, smooth), two float64 ndarrays (H, W).

Moisan's periodic plus smooth decomposition of a (H, W): smooth has mean 0 and
its periodic 5-point Laplacian is the boundary field of the jumps between
opposite edges; periodic = a - smooth has no edge cross in its spectrum.
periodic + smooth == a (a taken as float32) to rounding.)");
  module.def("_windowed", &windowedOf, py::arg("a"), py::arg("window"),
             R"(Returns a float64 ndarray (H, W).

(a - mean a) * w_H(row) * w_W(column), the field whose spectrum
radial_profile(a, window=...) uses. Windows of n points, i = 0 .. n - 1
(1 for n = 1), symmetric:
  "hann"         0.5 - 0.5 cos(2 pi i / (n - 1))                 (np.hanning)
  "blackman"     0.42 - 0.5 cos(2 pi i / (n-1)) + 0.08 cos(4 pi i / (n-1))
  "tukey[:A]"    cosine tapers over the fraction A of the points (0.5)
  "kaiser[:B]"   I0(B sqrt(1 - (2 i / (n - 1) - 1)^2)) / I0(B)   (np.kaiser; B 8)
Raises ValueError with the window parser's message for any other name.)");
  // The default shape is gaussian, so lowpass=8 without a shape weighs the frequency 1 / 8 by
  // exp(-0.5), about 0.61, and does not cut it off.
  module.def("_filtered", &filteredOf, py::arg("a"), py::kw_only(), py::arg("lowpass") = py::none(),
             py::arg("highpass") = py::none(), py::arg("bandpass") = py::none(),
             py::arg("shape") = "gaussian", py::arg("order") = py::none(),
             py::arg("mask") = py::none(),
             R"(Returns a float32 ndarray (H, W).

g = Re(IDFT(weights * DFT(a))), weights = mask * filter. Cutoffs are periods in
pixels, fc = 1 / P cycles per pixel, f the frequency radius
sqrt((u / W)^2 + (v / H)^2):
  lowpass=P         ideal: 1 for f <= fc; gaussian: exp(-f^2 / (2 fc^2));
                    butterworth: 1 / (1 + (f / fc)^(2 order)) (order 1..64, 2)
  highpass=P        1 - the low pass
  bandpass=(P1, P2) P1 < P2: the low pass at P1 times the high pass at P2, which
                    keeps periods between P1 and P2 pixels
  none of them      every weight 1
shape: "ideal", "gaussian", "butterworth" (or "butterworth:N").
mask: (H, W) weights laid out as np.fft.fftshift(np.fft.fft2(a)), so that
mask[H // 2, W // 2] weighs the mean; g is real for any mask (a mask that is
not symmetric acts as its mean with its conjugate mirror).)");
}

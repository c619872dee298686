// The display scales and power laws of the spectral library on NumPy
// arrays: display_scale (DISPLAY_SCALE.h), power_law and compensated
// (POWER_LAW_FIT.h) of the dicts radial_profile returns.
//
// display_scale works on the array in its own order, not flipped: its
// result is cell by cell, and zscale samples the finite cells in the
// array's C order, as astropy's ZScaleInterval does on the same array.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "DISPLAY_SCALE.h"
#include "LIBRARY_LOCK.h"
#include "POWER_LAW_FIT.h"

namespace py = pybind11;

namespace {

// The field's cells, the scaled cells, the sorted copy histeq makes with
// its values' places (touched only where the cells do not crowd) and the
// array returned.
const long long kBytesPerCell = 20;

// True and False are ruled out by name, because Python counts bool as a number and a stray flag
// would otherwise pass as 1 or 0.
bool isNumber(const py::handle& value) {
  return PyNumber_Check(value.ptr()) && !PyComplex_Check(value.ptr()) &&
         !py::isinstance<py::str>(value) && !py::isinstance<py::bool_>(value);
}

// Tells the four forms apart by type: a string is a named interval, a pair starting with a string
// is a percentile, and any other pair is limits. The wrong kind of object mostly raises TypeError
// and a wrong value ValueError, both carrying the same usage text.
DISPLAY_INTERVAL parsedInterval(const py::handle& value) {
  const char* usage =
      "interval must be \"minmax\", \"zscale\", (\"percentile\", P) with 0 < P <= 100, or "
      "limits (low, high)";
  DISPLAY_INTERVAL interval;
  if (py::isinstance<py::str>(value)) {
    const std::string name = value.cast<std::string>();
    // The two names carry no parameter, so they return at once; only the forms with numbers go on
    // to checkInterval.
    if (name == "minmax") {
      return DISPLAY_INTERVAL::minMax();
    }
    if (name == "zscale") {
      return DISPLAY_INTERVAL::zscaleOf();
    }
    throw py::value_error(std::string(usage) + ", not \"" + name + "\"");
  }
  if (!py::isinstance<py::tuple>(value) && !py::isinstance<py::list>(value)) {
    throw py::type_error(usage);
  }
  const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
  if (pair.size() != 2) {
    throw py::value_error(usage);
  }
  // The first item decides how the second is read: ("percentile", 99) keeps the middle 99 percent,
  // from percentile 0.5 to 99.5, while (0, 99) gives the limits 0 and 99.
  if (py::isinstance<py::str>(pair[0])) {
    if (pair[0].cast<std::string>() != "percentile" || !isNumber(pair[1])) {
      throw py::value_error(usage);
    }
    interval = DISPLAY_INTERVAL::percentileOf(pair[1].cast<double>());
  } else {
    if (!isNumber(pair[0]) || !isNumber(pair[1])) {
      throw py::type_error(usage);
    }
    interval = DISPLAY_INTERVAL::limits(pair[0].cast<double>(), pair[1].cast<double>());
  }
  std::string message;
  // Ranges are tested here, after the types, so limits such as (5, 5) or a percentile of 0 fail
  // with the library's own message.
  if (!checkInterval(interval, message)) {
    throw py::value_error(message);
  }
  return interval;
}

// Finds the stretch by name first and then sets its parameter, since the range allowed for a
// depends on the kind: a = 1000 suits "log" but not "asinh", which takes at most 1.
DISPLAY_STRETCH parsedStretch(const py::handle& name, const py::object& a) {
  if (!py::isinstance<py::str>(name)) {
    throw py::type_error("stretch must be a name such as \"asinh\"");
  }
  DISPLAY_STRETCH stretch;
  std::string message;
  if (!parseStretch(name.cast<std::string>(), stretch.kind, message)) {
    throw py::value_error(message);
  }
  // None leaves stretch.a as DISPLAY_STRETCH sets it, so the default is not repeated here.
  if (!a.is_none()) {
    if (!isNumber(a)) {
      throw py::type_error("a must be a number");
    }
    stretch.a = a.cast<double>();
    // NaN is refused here with a message of its own and does not reach checkStretch.
    if (std::isnan(stretch.a)) {
      throw py::value_error("a must be a number, not NaN");
    }
  }
  if (!checkStretch(stretch, message)) {
    throw py::value_error(message);
  }
  return stretch;
}

// Checks stretch, interval and array in that order, computes without the GIL, and returns the
// scaled array with the limits that were found. Those limits can be passed back as interval=(low,
// high) to show another array on the same scale, provided low is below high.
py::tuple displayScaleOf(const py::handle& value, const py::handle& stretchName,
                         const py::handle& intervalValue, const py::object& a) {
  const DISPLAY_STRETCH stretch = parsedStretch(stretchName, a);
  const DISPLAY_INTERVAL interval = parsedInterval(intervalValue);
  const ARRAY_CELLS cells = checkedCells(value, "data", false);
  checkProcess();
  checkMemory(cells.frameCells() * kBytesPerCell);
  py::array_t<float> out = newArray<float>(cells.height, cells.width);
  float* target = out.mutable_data();
  DISPLAY_LIMITS limits;
  // The outcome and its message are kept outside the block, so that the Python exception and the
  // result tuple are made once the GIL is back.
  bool done;
  std::string message;
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    FIELD_2D field, scaled;
    // Rows keep the array's order here. Flipping would change which cells zscale samples, and the
    // copy back would need a flip of its own.
    cells.copyFrame(0, field, false);
    done = displayScale(field, interval, stretch, scaled, limits, message);
    if (done) {
      // Neither copy flips, and both sides are rows of width floats without gaps, so one block
      // copy of width * height cells is enough. On failure the output array is never filled, nor
      // is it returned.
      std::memcpy(target, scaled.data(), sizeof(float) * static_cast<size_t>(cells.frameCells()));
    }
  }
  if (!done) {
    throw py::value_error(message);
  }
  return py::make_tuple(out, py::make_tuple(limits.low, limits.high));
}

// The bins of a dict radial_profile returned, of one frame.
std::vector<PROFILE_BIN> profileBins(const py::handle& value) {
  // Rebuilds bins from the dict's columns, so a profile that was edited or sliced in Python can be
  // fitted as well. The checks run from the outside in: a dict, its keys, numeric columns of one
  // dimension, equal lengths, a single frame.
  if (!py::isinstance<py::dict>(value)) {
    throw py::type_error("profile must be the dict radial_profile returns");
  }
  const py::dict profile = py::reinterpret_borrow<py::dict>(value);
  for (const char* key : {"bin", "radius", "mean_power"}) {
    if (!profile.contains(key)) {
      throw py::value_error(std::string("profile has no \"") + key +
                            "\": it must be the dict radial_profile returns");
    }
  }
  using DOUBLES = py::array_t<double, py::array::forcecast | py::array::c_style>;
  using INTEGERS = py::array_t<long long, py::array::forcecast | py::array::c_style>;
  // The columns are converted to C order, so that the loop below can index them through plain
  // pointers even when the caller passes slices with a step.
  const INTEGERS bins = INTEGERS::ensure(profile["bin"]);
  const DOUBLES radius = DOUBLES::ensure(profile["radius"]);
  const DOUBLES power = DOUBLES::ensure(profile["mean_power"]);
  // A failed conversion gives a null array; it is tested before ndim is asked for, and any Python
  // error pending is cleared so that only the ValueError remains.
  if (!bins || !radius || !power || bins.ndim() != 1 || radius.ndim() != 1 || power.ndim() != 1) {
    PyErr_Clear();
    throw py::value_error(
        "profile's bin, radius and mean_power must be arrays of numbers, one "
        "value a bin");
  }
  const py::ssize_t n = bins.size();
  if (radius.size() != n || power.size() != n) {
    throw py::value_error("profile's bin, radius and mean_power must be of one length, not " +
                          std::to_string(n) + ", " + std::to_string(radius.size()) + " and " +
                          std::to_string(power.size()));
  }
  if (profile.contains("frame")) {
    const INTEGERS frames = INTEGERS::ensure(profile["frame"]);
    if (!frames) {
      PyErr_Clear();
      throw py::value_error("profile's frame must be an array of integers");
    }
    // Counts distinct frame numbers, not rows: a stack of one frame passes, and so does a
    // selection where every row says frame 3. With two frames, bin numbers would repeat and two
    // spectra would be fitted as one.
    const std::set<long long> distinct(frames.data(), frames.data() + frames.size());
    if (distinct.size() > 1) {
      throw py::value_error("profile holds " + std::to_string(distinct.size()) +
                            " frames: fit one at a time, {k: v[p[\"frame\"] == t] for k, v in "
                            "p.items()}");
    }
  }
  // Only bin, radius and meanPower are filled. Period, cells and anisotropy keep the defaults of
  // PROFILE_BIN, so code working on these bins must not read them; fitPowerLawOf gets the periods
  // from the dict for this reason.
  std::vector<PROFILE_BIN> out(static_cast<size_t>(n));
  for (py::ssize_t i = 0; i < n; i++) {
    out[static_cast<size_t>(i)].bin = static_cast<int>(bins.data()[i]);
    out[static_cast<size_t>(i)].radius = radius.data()[i];
    out[static_cast<size_t>(i)].meanPower = power.data()[i];
  }
  return out;
}

// Reads an optional bound: None gives `otherwise`, and anything but a number raises TypeError
// naming the argument. Whether the bounds are in order is left to the fit.
double radiusOf(const py::object& value, double otherwise, const char* name) {
  if (value.is_none()) {
    return otherwise;
  }
  if (!isNumber(value)) {
    throw py::type_error(std::string(name) + " must be a radius (a number)");
  }
  return value.cast<double>();
}

// Chooses bins by radius, where fitPowerLawOf chooses by period. The fit runs with the GIL held
// and without LIBRARY_LOCK.
py::dict powerLawOf(const py::handle& profile, const py::object& rmin, const py::object& rmax) {
  POWER_LAW_BINS chosen;
  chosen.minRadius = radiusOf(rmin, 0, "rmin");
  // 0 and infinity stand for open ends, so rmin=0.05 alone fits every usable bin from radius 0.05
  // upwards.
  chosen.maxRadius = radiusOf(rmax, INFINITY, "rmax");
  POWER_LAW fit;
  std::string message;
  if (!fitPowerLaw(profileBins(profile), chosen, fit, message)) {
    throw py::value_error(message);
  }
  py::dict out;
  out["slope"] = fit.slope;
  out["intercept"] = fit.intercept;
  out["slope_error"] = fit.slopeError;
  out["bins"] = fit.bins;
  out["r2"] = fit.r2;
  return out;
}

// The pair (low, high) of periods, both above 0, low below high.
std::pair<double, double> periodRange(const py::handle& periods) {
  // Any sequence of two numbers will do, a list or an array too. The tests run from left to right,
  // so the items are looked at only once the length is known to be 2.
  if (!py::isinstance<py::sequence>(periods) || py::len(periods) != 2 ||
      !isNumber(periods[py::int_(0)]) || !isNumber(periods[py::int_(1)])) {
    throw py::type_error("periods must be (low, high), two numbers");
  }
  const double low = periods[py::int_(0)].cast<double>();
  const double high = periods[py::int_(1)].cast<double>();
  // Written as negated comparisons so that NaN fails them too, since every comparison with NaN is
  // false. An infinite upper period passes, as in (8, inf), and sets no upper limit.
  if (!(low > 0) || !(high > low)) {
    throw py::value_error("periods must be (low, high) with 0 < low < high, not (" +
                          std::to_string(low) + ", " + std::to_string(high) + ")");
  }
  return {low, high};
}

// The power law over the bins whose period lies in [low, high]: the period
// falls as the bin grows, so they are one run of bins, fitted as such.
py::dict fitPowerLawOf(const py::handle& profile, const py::handle& periods) {
  // Turns the range of periods into a first and a last bin and lets fitPowerLaw work on those.
  // With N = 256 the period is 256 / b, so periods from 4 to 16 select bins 16 to 64.
  const std::pair<double, double> range = periodRange(periods);
  // Also proves that `profile` is a dict, which the unchecked cast further down relies on; it has
  // to stay ahead of that cast.
  const std::vector<PROFILE_BIN> bins = profileBins(profile);
  POWER_LAW_BINS chosen;
  // The starting values form an empty range, first above last. One matching bin sets both ends,
  // and if none matches the order stays wrong, which the test after the loop detects.
  chosen.firstBin = INT_MAX;
  chosen.lastBin = -1;
  // the profile's own periods where it has them, as the user reads them
  using DOUBLES = py::array_t<double, py::array::forcecast | py::array::c_style>;
  const py::dict dict = py::reinterpret_borrow<py::dict>(profile);
  // Without a "period" key this is an empty array, not a null one, so the length test below turns
  // it down for any profile that has bins.
  const DOUBLES given = dict.contains("period") ? DOUBLES::ensure(dict["period"]) : DOUBLES();
  // A period column of the wrong shape or length is not an error: the periods are then worked out
  // as 1 / radius.
  const bool ownPeriods = given && given.ndim() == 1 && given.size() == py::ssize_t(bins.size());
  // Falling back is a normal outcome, so a Python error pending from the conversion must not
  // survive to disturb later calls.
  PyErr_Clear();
  double shortest = INFINITY, longest = 0;
  for (size_t i = 0; i < bins.size(); i++) {
    const PROFILE_BIN& bin = bins[i];
    const double period = ownPeriods ? given.data()[i] : 1 / bin.radius;
    // Bin 0 has an infinite period, which would satisfy an upper limit of infinity, so it is kept
    // out by its number. Both ends of the range are inclusive.
    if (bin.bin > 0 && period >= range.first && period <= range.second) {
      chosen.firstBin = std::min(chosen.firstBin, bin.bin);
      chosen.lastBin = std::max(chosen.lastBin, bin.bin);
      shortest = std::min(shortest, period);
      longest = std::max(longest, period);
    }
  }
  POWER_LAW fit;
  std::string message;
  if (chosen.lastBin < chosen.firstBin) {
    throw py::value_error("no bin of the profile has a period from " + std::to_string(range.first) +
                          " to " + std::to_string(range.second));
  }
  // The range goes over as bin numbers, so a bin whose period equals a limit is not lost to
  // rounding when periods are turned into radii.
  if (!fitPowerLaw(bins, chosen, fit, message)) {
    throw py::value_error(message);
  }
  py::dict out;
  out["slope"] = fit.slope;
  out["slope_error"] = fit.slopeError;
  // The fit is a line in log10, so the amplitude is 10 to its intercept: -2 gives 0.01, the power
  // the law has at radius 1.
  out["amplitude"] = std::pow(10.0, fit.intercept);
  // These are the extremes of the bins in the range, whatever their power. "bins" counts the bins
  // fitted and can be smaller, as bins without a finite power above 0 are left out of the fit.
  out["periods"] = py::make_tuple(shortest, longest);
  out["bins"] = fit.bins;
  out["r2"] = fit.r2;
  return out;
}

// Returns one value for each row of the profile, in the same order, so the result can be plotted
// against its radius column. For k = 2, a power of 300 at radius 0.1 becomes 300 * 0.01 = 3.
py::array_t<double> compensatedOf(const py::handle& profile, const py::handle& k) {
  if (!isNumber(k)) {
    throw py::type_error("k must be a number");
  }
  const std::vector<double> values = compensatedPower(profileBins(profile), k.cast<double>());
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

}  // namespace

// The three functions that take a profile read the dict's keys by name, so renaming a key in
// radial_profile's result means changing profileBins and fitPowerLawOf as well.
void bindDisplay(py::module_& module) {
  // Only `a` must be given by keyword; stretch and interval may follow the data by position. As an
  // example, asinh with a = 0.1 takes x = 0.1 to asinh(1) / asinh(10), about 0.29, which lifts
  // faint cells.
  module.def("_display_scale", &displayScaleOf, py::arg("data"), py::arg("stretch") = "linear",
             py::arg("interval") = "minmax", py::kw_only(), py::arg("a") = py::none(),
             R"(Returns (scaled, (low, high)): a float32 ndarray (H, W) of values in [0, 1],
NaN where data is NaN, and the limits found.

astropy.visualization's display scales of data (H, W): the interval gives
the limits from the finite cells, the stretch maps x = (data - low) /
(high - low), clipped to [0, 1], as stretch(interval(data)) does.
interval:
  "minmax"             the least and greatest finite cell (MinMaxInterval)
  ("percentile", P)    0 < P <= 100: np.percentile at (100 - P) / 2 and
                       100 - that (PercentileInterval(P))
  (low, high)          given, low < high (ManualInterval)
  "zscale"             ZScaleInterval() with its defaults: 1000 samples taken
                       in the array's C order with a stride, contrast 0.25,
                       max_reject 0.5, min_npixels 5, krej 2.5, 5 iterations
stretch, with a its parameter (None: the default):
  "linear"  x               "sqrt"  sqrt(x)          "square"  x^2
  "log"     log(a x + 1) / log(a + 1), a > 0 (1000)
  "asinh"   asinh(x / a) / asinh(1 / a), 0 < a <= 1 (0.1)
  "sinh"    sinh(x / a) / sinh(1 / a), 0 < a <= 1 (1/3)
  "histeq"  the cumulative distribution of the finite cells
            (HistEqStretch(data)); 0 where every cell is equal
Where the limits found are equal, x = data - low, clipped (astropy does not
divide). Infinite cells clip to 0 or 1. The cells are taken as float32, the
arithmetic is double, the result rounded to float32; percentiles are found
by counting, not sorting. ValueError for a wrong interval, stretch or a, and
for data without a finite cell.)");
  // The bounds are keyword only, and they are radii: to fit periods from 4 to 16 pixels, pass rmin
  // = 1 / 16 and rmax = 1 / 4, the longer period giving the smaller radius.
  module.def("_power_law", &powerLawOf, py::arg("profile"), py::kw_only(),
             py::arg("rmin") = py::none(), py::arg("rmax") = py::none(),
             R"(Returns a dict: slope, intercept, slope_error, bins, r2.

The power law mean_power = 10^intercept radius^slope fitted to a profile
(the dict radial_profile returns, of one frame) by least squares of
log10(mean_power) on log10(radius) over the bins with rmin <= radius <= rmax
(both inclusive, None: no bound), past bin 0 and of finite power above 0.
slope_error is the standard error of the slope from the residuals,
sqrt(sum e^2 / (n - 2) / sum (x - mean x)^2), NaN for 2 bins; bins the
number n of bins fitted; r2 = 1 - sum e^2 / sum (y - mean y)^2. ValueError
for fewer than 2 bins, rmin above rmax, or a profile of several frames.)");
  module.def("_fit_power_law", &fitPowerLawOf, py::arg("profile"), py::arg("periods"),
             R"(Returns a dict: slope, slope_error, amplitude, periods, bins, r2.

The power law mean_power = amplitude * radius^slope fitted to a profile (the
dict radial_profile returns, of one frame) over the bins whose period
(1 / radius, in the profile's unit of length) lies in periods = (low, high),
both inclusive, past bin 0 and of finite power above 0: the least squares
line of log10(mean_power) on log10(radius), as power_law fits it (power_law
takes the range as radii instead, and gives the intercept, log10 amplitude).
slope_error is the slope's standard error from the residuals, NaN for 2 bins;
periods the shortest and longest period of the bins in the range; bins the
number fitted; r2 as power_law's. ValueError for a range that is not
0 < low < high, holding fewer than 2 bins, or a profile of several frames.)");
  // k is the exponent multiplied in, the opposite sign of a fitted slope: a fit with slope -3 is
  // made flat by k = 3.
  module.def("_compensated", &compensatedOf, py::arg("profile"), py::arg("k"),
             R"(Returns a float64 ndarray, one value a bin of the profile.

mean_power * radius^k: flat where the power goes as radius^-k (k = 5/3 for
Kolmogorov's inertial range, 3 for the enstrophy cascade of 2-D turbulence,
-slope of power_law's fit). NaN for bin 0.)");
}

// The space views' display scale on the real fieldexplorer's command line:
// --save PNGs of the picture through each scale and several limits, checked
// byte for byte (within one level) against astropy.visualization's
// ImageNormalize with the same interval and stretch, then the grey map's
// byte (the value times 255, truncated), run by /usr/bin/python3 in the
// test; the default scale draws exactly what no option draws; and the
// must-fail table of wrong --scale and --limits values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer_run.h"
#include "temp_dir.h"

namespace {

// These tests hold the space scales of saved PNGs against a Python model built on astropy, and the
// option errors against a table of messages. The drawing tests have Python make an input file, run
// the program once for each picture, then let a script compare the results. All their scripts
// start with the same prefix, which supplies the expected bytes and the failure list that finish()
// turns into an exit status. The table test needs no Python and looks only at status, message and
// folder.
const std::string kProgram = FIELDEXPLORER_PATH;

std::string describe(const RUN_RESULT& run) {
  return describeRun(run);
}

// Arguments name files relative to the folder. DISPLAY is the same for every run, whatever the
// desktop of the caller.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}});
}

// expected_bytes() takes the limits from the finite cells, stretches, and truncates. With limits
// 5:20 a cell of 12.5 lies at 0.5: linear gives 127.5 and byte 127, log gives ln(501) / ln(1001) =
// 0.8998 and byte 229. Missing cells stand in as the low limit during the stretch and are set to 0
// afterwards. check() allows one level of difference, and returns nothing when the shapes differ,
// so callers that use its result must allow for None. interval_of() does not know "own"; that name
// may not be passed to check().
const char* const kCommon = R"PY(
import sys
import numpy as np
from PIL import Image
from astropy.visualization import (ImageNormalize, MinMaxInterval, PercentileInterval,
                                   ZScaleInterval, ManualInterval, LinearStretch, LogStretch,
                                   SqrtStretch, AsinhStretch, HistEqStretch)
failures = []

def stretch_of(name, data):
    finite = data[np.isfinite(data)]
    return {"linear": LinearStretch(), "log": LogStretch(a=1000), "sqrt": SqrtStretch(),
            "asinh": AsinhStretch(a=0.1), "histeq": HistEqStretch(finite)}[name]

def interval_of(text):
    if text == "minmax":
        return MinMaxInterval()
    if text == "zscale":
        return ZScaleInterval()
    if text.endswith("%"):
        return PercentileInterval(float(text[:-1]))
    low, high = text.split(":")
    return ManualInterval(float(low), float(high))

# The grey PNG astropy's normalisation gives: byte = y * 255 truncated, 0 at NaN.
def expected_bytes(data, scale, limits):
    finite = data[np.isfinite(data)]
    low, high = interval_of(limits).get_limits(finite)
    norm = ImageNormalize(vmin=low, vmax=high, stretch=stretch_of(scale, data), clip=True)
    y = np.asarray(norm(np.where(np.isfinite(data), data, low)), dtype=np.float64)
    shown = np.clip(np.floor(y.astype(np.float32) * np.float32(255)), 0, 255)
    return np.where(np.isfinite(data), shown, 0)

def check(name, data, scale, limits):
    got = np.asarray(Image.open(name), dtype=np.float64)
    want = expected_bytes(data, scale, limits)
    if got.shape != want.shape:
        failures.append(f"{name}: shape {got.shape}, wanted {want.shape}")
        return
    off = np.abs(got - want)
    if off.max() > 1:
        where = np.unravel_index(np.argmax(off), off.shape)
        failures.append(f"{name}: off by {off.max()} levels at row, column {where}: "
                        f"{got[where]} for {want[where]}")
    return want

def finish():
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
)PY";

// A lopsided raw field: 23 rows of 41, a slope and noise, a spike, hot
// cells and a missing cell, as a .npy (first row the top).
const char* const kMakeField = R"PY(
rng = np.random.default_rng(11)
h, w = 23, 41
rows, columns = np.mgrid[0:h, 0:w]
a = (10 + 0.05 * columns + 0.1 * rows + rng.normal(0, 1.5, (h, w))).astype(np.float32)
a[4, 33] = 900      # the spike that squeezes a minmax scale
a[17, 2] = 140      # hot cells
a[20, 38] = 95
a[1, 5] = -30       # a cold one
a[9, 12] = np.nan   # missing
np.save("field.npy", a)
finish()
)PY";

struct SCALE_CASE {
  const char* scale;
  const char* limits;
};

// Runs every pairing of five scales and five limits, 25 pictures of one field. The spike of 900 in
// a field near 10 to 15 makes the choice of limits matter: minmax follows it, while the
// percentiles leave it out.
TEST(ScaledSaves, EachScaleAndLimitsOfARawFieldIsWhatAstropyDraws) {
  TempDir folder;
  const RUN_RESULT made = runPythonCheck(folder.path(), kCommon, kMakeField);
  ASSERT_TRUE(made.exited && made.status == 0) << describe(made);
  const char* const scales[] = {"linear", "log", "sqrt", "asinh", "histeq"};
  const char* const limits[] = {"minmax", "99.5%", "90%", "zscale", "5:20"};
  std::vector<SCALE_CASE> cases;
  // Collects one check() call for each picture, so that a single Python process judges them all
  // after the loop. The `bytes` dictionary keeps the expected arrays for the comparison with
  // linear minmax at the end.
  std::string checks = "a = np.load('field.npy').astype(np.float64)\nbytes = {}\n";
  for (const char* scale : scales) {
    for (const char* limit : limits) {
      cases.push_back({scale, limit});
      // The limits go into the file name as they are, giving names such as log_99.5%.png and
      // log_5:20.png.
      const std::string name = std::string(scale) + "_" + limit + ".png";
      const RUN_RESULT run =
          explorer({"--scale", scale, "--limits", limit, "--save", "picture=" + name, "field.npy"},
                   folder.path());
      ASSERT_TRUE(run.exited && run.status == 0) << scale << " " << limit << ": " << describe(run);
      checks +=
          "bytes['" + name + "'] = check('" + name + "', a, '" + scale + "', '" + limit + "')\n";
    }
  }
  // the fixture tells the scales apart: every picture differs from the
  // linear minmax one by more than the tolerance somewhere
  checks += R"PY(
plain = bytes['linear_minmax.png']
for name, shown in bytes.items():
    if name != 'linear_minmax.png' and shown is not None and np.abs(shown - plain).max() <= 2:
        failures.append(f"{name}: the fixture does not tell it from linear minmax")
finish()
)PY";
  const RUN_RESULT check = runPythonCheck(folder.path(), kCommon, checks);
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

TEST(ScaledSaves, APictureFilesScaleWorksOnItsCells) {
  TempDir folder;
  // a grey PNG of 13 rows of 29 whose bytes span 40 to 210 alone
  const RUN_RESULT made = runPythonCheck(folder.path(), kCommon, R"PY(
rows, columns = np.mgrid[0:13, 0:29]
b = (40 + 5 * columns + 2 * rows).clip(40, 210).astype(np.uint8)
b[3, 25] = 210
Image.fromarray(b).save("picture.png")
finish()
)PY");
  ASSERT_TRUE(made.exited && made.status == 0) << describe(made);
  // This test gives the options in their --name=value form, where the save option holds a second
  // equals sign that belongs to its value.
  for (const char* scale : {"sqrt", "asinh"}) {
    const RUN_RESULT run =
        explorer({std::string("--scale=") + scale, "--limits=minmax",
                  "--save=picture=" + std::string(scale) + ".png", "picture.png"},
                 folder.path());
    ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  }
  // The cells of a picture file are its bytes divided by 255. Byte 125 lies halfway between 40 and
  // 210, and sqrt gives 0.7071 * 255 = 180.3, drawn as 180.
  const RUN_RESULT check = runPythonCheck(folder.path(), kCommon, R"PY(
a = np.asarray(Image.open("picture.png"), dtype=np.float64) / 255
check("sqrt.png", a, "sqrt", "minmax")
check("asinh.png", a, "asinh", "minmax")
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// Compares runs of the program with each other and not with astropy, so equality here is exact,
// without the one level of tolerance.
TEST(ScaledSaves, TheDefaultScaleDrawsTheVeryBytesOfNoScaleAndASpectrumViewIgnoresTheScale) {
  TempDir folder;
  const RUN_RESULT made = runPythonCheck(folder.path(), kCommon, kMakeField);
  ASSERT_TRUE(made.exited && made.status == 0) << describe(made);
  const RUN_RESULT plain =
      explorer({"--save", "picture=plain.png", "--save", "magnitude=plain_m.png", "field.npy"},
               folder.path());
  ASSERT_TRUE(plain.exited && plain.status == 0) << describe(plain);
  const RUN_RESULT given =
      explorer({"--scale", "linear", "--limits", "own", "--save", "picture=given.png", "field.npy"},
               folder.path());
  ASSERT_TRUE(given.exited && given.status == 0) << describe(given);
  // The picture is saved in the same run as the magnitude to show that the scale was in force.
  // Without it, an option that had no effect at all would also leave the magnitude unchanged.
  const RUN_RESULT scaled =
      explorer({"--scale", "log", "--limits", "99%", "--save", "magnitude=scaled_m.png", "--save",
                "picture=scaled.png", "field.npy"},
               folder.path());
  ASSERT_TRUE(scaled.exited && scaled.status == 0) << describe(scaled);
  const RUN_RESULT check = runPythonCheck(folder.path(), kCommon, R"PY(
def read(name):
    return np.asarray(Image.open(name))
if not np.array_equal(read("plain.png"), read("given.png")):
    failures.append("linear with own limits is not the unscaled picture")
if not np.array_equal(read("plain_m.png"), read("scaled_m.png")):
    failures.append("the magnitude view changed with the space scale")
if np.array_equal(read("plain.png"), read("scaled.png")):
    failures.append("the log scale left the picture as it was")
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// ---- the must-fail table ----

struct BAD_SCALE {
  std::vector<std::string> arguments;
  // A part of the message is enough, so most rows of the table quote only its beginning.
  const char* said;  // what the message must hold
};

// Status 2 marks a wrong command line. The rows cover percentages outside their range, empty or
// reversed ranges, values that are not finite numbers, unknown names including one in the wrong
// case, a missing value and repeated options.
TEST(ScaleMustFail, WrongScalesAndLimitsEndWithStatusTwoNamingThemAndWriteNothing) {
  const BAD_SCALE cases[] = {
      {{"--limits", "120%"}, "'120%': a percentage keeps the middle P % of the finite cells"},
      {{"--limits", "0%"}, "'0%': a percentage"},
      {{"--limits", "-5%"}, "'-5%': a percentage"},
      {{"--limits", "%"}, "'%': a percentage"},
      {{"--limits", "5:5"}, "'5:5': LOW must be below HIGH"},
      {{"--limits", "3:1"}, "'3:1': LOW must be below HIGH"},
      {{"--limits", "abc"}, "unknown limits 'abc'"},
      {{"--limits", "1:x"}, "'1:x': LOW:HIGH takes two finite numbers"},
      {{"--limits", "nan:1"}, "'nan:1': LOW:HIGH takes two finite numbers"},
      {{"--limits", "0:inf"}, "'0:inf': LOW:HIGH takes two finite numbers"},
      {{"--limits", ""}, "unknown limits ''"},
      {{"--scale", "cube"}, "unknown scale 'cube' (scales: linear, log, sqrt, asinh, histeq)"},
      {{"--scale", "square"}, "unknown scale 'square'"},
      {{"--scale", "LOG"}, "unknown scale 'LOG'"},
      {{"--scale"}, "option --scale needs a value"},
      {{"--scale", "log", "--scale=sqrt"}, "--scale given twice"},
      {{"--limits=zscale", "--limits", "minmax"}, "--limits given twice"},
  };
  for (const BAD_SCALE& bad : cases) {
    // Each case gets a new folder, so a file left by one cannot be blamed on the next.
    TempDir folder;
    std::vector<std::string> arguments = {"--save", "picture=out.png"};
    // The wrong option goes last. The row with --scale alone depends on this, since any argument
    // after it would be taken as its value. No input file is named either, so the expected text is
    // what proves that the option itself was refused.
    arguments.insert(arguments.end(), bad.arguments.begin(), bad.arguments.end());
    const RUN_RESULT run = explorer(arguments, folder.path());
    // Labels the case by its first two arguments; a row with one argument has no second to read.
    const std::string what =
        bad.arguments.front() + " " + (bad.arguments.size() > 1 ? bad.arguments[1] : std::string());
    EXPECT_TRUE(run.exited && run.status == 2) << what << ": " << describe(run);
    EXPECT_NE(run.err.find(bad.said), std::string::npos) << what << ": " << describe(run);
    EXPECT_NE(run.err.find("usage: fieldexplorer"), std::string::npos) << what;
    EXPECT_TRUE(folder.entries().empty()) << what << " wrote a file";
  }
}

}  // namespace

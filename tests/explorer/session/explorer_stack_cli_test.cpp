// The headless run of a stack as a user types it: numpy writes the frames,
// the real program writes the profile of every frame (checked against a
// radial profile numpy works out from fft2 in the test), a file a frame for
// a name with %d (each the file the program writes for that frame alone),
// one frame with --frame, and refuses what it cannot do with status 1 and
// nothing written. A (T, H, W) .npy is read as a stack once the reader
// gives frames; until then the test says so and is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer_run.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

// FIELDEXPLORER_PATH is not defined in this file, so the build has to supply it as a string with
// the path of the program under test.
const std::string kProgram = FIELDEXPLORER_PATH;

// Joins the status and both output streams into one text for the message of a failed assertion. A
// run that did not exit is marked, because its status number alone would not show that.
std::string describe(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

// Runs the program inside the temporary folder, so the bare file names in the tests resolve there
// for reading and writing alike. DISPLAY is passed explicitly, so a run does not depend on the
// screen of whoever starts the tests.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const TempDir& folder) {
  return runProgram(kProgram, arguments, folder.path(), {{"DISPLAY", ":7919"}});
}

// Runs `script` after the shared helpers with /usr/bin/python3 in the folder.
RUN_RESULT python(const TempDir& folder, const std::string& script) {
  // The helpers only append to `failures`; finish() turns that list into status 1, so a script
  // that leaves it out would pass whatever was wrong. In profile() the frequencies are signed and
  // the ring is the rounded r * n. For a 10 x 7 frame n is 10: column 9 becomes u = -1, r = 0.1,
  // ring 1, while row 2 gives r = 2/7, 2.86 + 0.5, ring 3. The anisotropy is None for a ring of
  // one cell, of no power or of almost no variance, and check_rows then wants an empty CSV field.
  const std::string common = R"PY(
import sys, csv, math
import numpy as np
failures = []

def frames_of(seed, count, h, w):
    # lopsided random frames, each with a spectrum of its own
    rng = np.random.default_rng(seed)
    return [rng.random((h, w)).astype(np.float32) * (k + 1) for k in range(count)]

def profile(a):
    # the radial power profile as RADIAL_PROFILE.h defines it, from numpy's fft2
    h, w = a.shape
    n = max(w, h)
    power = np.abs(np.fft.fft2(a.astype(np.float64))) ** 2 / (w * h)
    bins = {}
    for l in range(h):
        v = l if l <= h // 2 else l - h
        for k in range(w):
            u = k if k <= w // 2 else k - w
            r = math.sqrt((u / w) ** 2 + (v / h) ** 2)
            b = int(math.floor(r * n + 0.5))
            bins.setdefault(b, []).append(power[l, k])
    rows = []
    for b in sorted(bins):
        p = np.array(bins[b])
        mean = p.mean()
        var = p.var()
        aniso = None
        if len(p) > 1 and mean > 0 and var > 1e-6 * mean * mean:
            aniso = 10 * math.log10(var / mean ** 2)
        rows.append((b, b / n, len(p), mean, aniso))
    return rows

def close(got, want, what):
    if not abs(got - want) <= 1e-7 * max(1.0, abs(want)):
        failures.append(f"{what}: {got}, wanted {want}")

def check_rows(rows, frame, a):
    want = profile(a)
    if len(rows) != len(want):
        failures.append(f"frame {frame}: {len(rows)} bins, wanted {len(want)}")
        return
    for row, (b, radius, cells, mean, aniso) in zip(rows, want):
        what = f"frame {frame} bin {b}"
        if int(row["bin"]) != b or int(row["cells"]) != cells:
            failures.append(f"{what}: bin {row['bin']} cells {row['cells']}, wanted {cells}")
        close(float(row["radius"]), radius, what + " radius")
        if b == 0:
            if row["period"] != "inf":
                failures.append(f"{what}: period {row['period']}")
        else:
            close(float(row["period"]), 1 / radius, what + " period")
        close(float(row["mean_power"]), mean, what + " power")
        if aniso is None:
            if row["anisotropy_db"] != "":
                failures.append(f"{what}: anisotropy {row['anisotropy_db']}, wanted none")
        else:
            close(float(row["anisotropy_db"]), aniso, what + " anisotropy")

def read_csv(name):
    with open(name) as f:
        return list(csv.DictReader(f)), open(name).readline().strip()

def finish():
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
)PY";
  return runPythonCheck(folder.path(), common, script);
}

// Takes the bytes as they stand, with no newline translation, so text compared later is exactly
// what the program wrote.
std::string readText(const std::string& name) {
  const std::vector<unsigned char> bytes = readBytes(name);
  return std::string(bytes.begin(), bytes.end());
}

// Frames 0 .. 2 of 10 x 7 as f_0.npy ... f_2.npy, and a 9 x 7 odd.npy.
void writeFrames(const TempDir& folder) {
  // The seed and sizes are a contract with the later scripts: they call frames_of(5, 3, 7, 10)
  // again to get the same frames instead of loading these files. Height comes before width there,
  // hence "10 x 7". The factor k + 1 inside frames_of gives the frames different scales, so mixing
  // up two of them shows. odd.npy differs from them in width alone, 9 against 10.
  const RUN_RESULT made = python(folder, R"PY(
for k, a in enumerate(frames_of(5, 3, 7, 10)):
    np.save(f"f_{k}.npy", a)
np.save("odd.npy", np.ones((7, 9), np.float32))
finish()
)PY");
  // A failed ASSERT returns from this helper and not from the calling test, which goes on with the
  // failure recorded.
  ASSERT_EQ(made.status, 0) << describe(made);
}

// The position in this list is the frame number the program should give the file, and the loops
// below rely on kFrames[k] being frame k.
const std::vector<std::string> kFrames = {"f_0.npy", "f_1.npy", "f_2.npy"};

// `arguments` is a copy, so kFrames stays unchanged for the other tests, and calls can be nested
// to append several groups of options.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// One run makes the CSV and both spectrogram files, so the script can check them against numpy and
// against each other.
TEST(StackRun, ProfileOfEveryFrameIsNumpysRadialProfileWithTheFrameFirst) {
  TempDir folder;
  writeFrames(folder);
  const RUN_RESULT run = explorer(
      with(kFrames,
           {"--profile", "p.csv", "--save", "spectrogram=sg.npy", "--save", "spectrogram=sg.png"}),
      folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_NE(run.out.find(" Stack of 3 frames of 10 x 7 cells from 3 files"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" Wrote sg.png"), std::string::npos) << run.out;
  // Comparing the unsorted frame column with its sorted copy proves that the rows are grouped by
  // ascending frame. A 10 x 7 frame reaches ring 7, since 10 * hypot(5/10, 3/7) is 6.59, so the
  // spectrogram array must be 8 x 3. Its row 0 is the highest ring, hence the flipud before
  // indexing by bin. The CSV power is rounded to float32 first, because it carries more digits
  // than the .npy can hold.
  const RUN_RESULT check = python(folder, R"PY(
from PIL import Image
picture = Image.open("sg.png")
if picture.size[0] != 3:
    failures.append(f"the spectrogram picture is {picture.size}, not 3 columns wide")
rows, header = read_csv("p.csv")
if header != "frame,bin,radius,period,cells,mean_power,anisotropy_db":
    failures.append("header " + header)
frames = frames_of(5, 3, 7, 10)
order = [int(r["frame"]) for r in rows]
if order != sorted(order) or sorted(set(order)) != [0, 1, 2]:
    failures.append(f"frames in the order {sorted(set(order))}")
for k, a in enumerate(frames):
    check_rows([r for r in rows if r["frame"] == str(k)], k, a)
# the spectrogram's values: a column a frame, bin 0 at the bottom (the last row of the .npy)
sg = np.flipud(np.load("sg.npy"))
bins = max(int(r["bin"]) for r in rows) + 1
if sg.shape != (bins, 3):
    failures.append(f"spectrogram of shape {sg.shape}, wanted {(bins, 3)}")
else:
    for r in rows:
        close(float(sg[int(r["bin"]), int(r["frame"])]), float(np.float32(r["mean_power"])),
              f"spectrogram frame {r['frame']} bin {r['bin']}")
finish()
)PY");
  EXPECT_EQ(check.status, 0) << describe(check);
}

// Separates two cases that both give one profile: a frame picked from a stack keeps its frame
// column, here filled with 1, while a lone file has no such column.
TEST(StackRun, FrameOptionWritesThatFrameAloneAndASingleFieldKeepsItsProfile) {
  TempDir folder;
  writeFrames(folder);
  const RUN_RESULT run = explorer(
      with(kFrames, {"--frame", "1", "--profile", "one.csv", "--save", "picture=one.npy"}), folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  const RUN_RESULT single = explorer({"f_2.npy", "--profile", "single.csv"}, folder);
  ASSERT_EQ(single.status, 0) << describe(single);
  // array_equal also compares shapes, so one.npy must be a plain 7 x 10 array and not a stack of
  // length one. The frame number given to check_rows is just a label for messages; what is
  // compared is the array passed after it.
  const RUN_RESULT check = python(folder, R"PY(
frames = frames_of(5, 3, 7, 10)
rows, header = read_csv("one.csv")
if set(r["frame"] for r in rows) != {"1"}:
    failures.append(f"frames {set(r['frame'] for r in rows)} in one.csv")
check_rows(rows, 1, frames[1])
if not np.array_equal(np.load("one.npy"), frames[1]):
    failures.append("one.npy is not frame 1")
rows, header = read_csv("single.csv")
if header != "bin,radius,period,cells,mean_power,anisotropy_db":
    failures.append("single field header " + header)
check_rows(rows, 2, frames[2])
finish()
)PY");
  EXPECT_EQ(check.status, 0) << describe(check);
}

// Each format is read by an independent Python library, so an error shared by the program's own
// writer and reader cannot hide.
TEST(StackRun, DataFileOfAStackHoldsEveryFrameAsNumpyTifffileAndAstropyRead) {
  TempDir folder;
  writeFrames(folder);
  const RUN_RESULT run =
      explorer(with(kFrames, {"--save", "picture=all.npy", "--save", "picture=all.tif", "--save",
                              "picture=all.fits", "--save", "magnitude=spectra.npy"}),
               folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  // The pictures must match bit for bit, as unfiltered float32 values pass straight through. The
  // spectra get a tolerance, being computed in two different ways. fftshift is limited to axes 1
  // and 2; without that it would also rotate the order of the frames.
  const RUN_RESULT check = python(folder, R"PY(
import tifffile
from astropy.io import fits
frames = frames_of(5, 3, 7, 10)
stack = np.stack(frames).astype(np.float32)
for name, got in [("all.npy", np.load("all.npy")), ("all.tif", tifffile.imread("all.tif")),
                  # FITS: its first row is the bottom of the picture
                  ("all.fits", np.asarray(fits.getdata("all.fits"))[:, ::-1, :])]:
    if got.shape != stack.shape or not np.array_equal(got, stack):
        failures.append(f"{name} of shape {got.shape} is not the stack {stack.shape}")
spectra = np.load("spectra.npy")
want = np.abs(np.fft.fftshift(np.fft.fft2(stack.astype(np.float64)), axes=(1, 2)))
if spectra.shape != want.shape or not np.allclose(spectra, want, rtol=1e-5, atol=1e-4):
    failures.append(f"spectra.npy of shape {spectra.shape} is not every frame's |F|")
finish()
)PY");
  EXPECT_EQ(check.status, 0) << describe(check);
}

TEST(StackRun, NameWithAFrameNumberGetsAFileAFrameEachAsThatFrameAloneGives) {
  TempDir folder;
  writeFrames(folder);
  // The two patterns differ on purpose: %04d must pad with zeros, giving out_0001.png for frame 1,
  // and %d must not, giving m1.npy.
  const RUN_RESULT run = explorer(with(kFrames, {"--save", "filtered=out_%04d.png", "--save",
                                                 "magnitude=m%d.npy", "--lowpass", "3"}),
                                  folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  for (int k = 0; k < 3; k++) {
    // The literal zeros replace the padding of %04d, which holds while k has one digit.
    const std::string png = "out_000" + std::to_string(k) + ".png";
    const std::string npy = "m" + std::to_string(k) + ".npy";
    EXPECT_NE(run.out.find(" Wrote " + png), std::string::npos) << run.out;
    // alone.png and alone.npy are overwritten on each pass, so they have to be compared before the
    // loop goes on.
    const RUN_RESULT alone = explorer({kFrames[k], "--lowpass", "3", "--save", "filtered=alone.png",
                                       "--save", "magnitude=alone.npy"},
                                      folder);
    ASSERT_EQ(alone.status, 0) << describe(alone);
    // Equality byte for byte means that nothing from the other frames may influence a file, even
    // though the frames differ in scale.
    EXPECT_EQ(readBytes(folder.file(png)), readBytes(folder.file("alone.png"))) << png;
    EXPECT_EQ(readBytes(folder.file(npy)), readBytes(folder.file("alone.npy"))) << npy;
  }
  // and against numpy: |fftshift(fft2(frame))|
  const RUN_RESULT check = python(folder, R"PY(
for k, a in enumerate(frames_of(5, 3, 7, 10)):
    got = np.load(f"m{k}.npy").astype(np.float64)
    want = np.abs(np.fft.fftshift(np.fft.fft2(a.astype(np.float64))))
    if got.shape != want.shape or np.abs(got - want).max() > 1e-4 * want.max():
        failures.append(f"m{k}.npy is not |fft2| of frame {k}")
finish()
)PY");
  EXPECT_EQ(check.status, 0) << describe(check);
}

// The reference here is the program itself run on single frames, not numpy, so this test shows
// that a stack and a lone frame agree, not that the window or the filter is right.
TEST(StackRun, AnalysisAndFilterApplyToEveryFrameAsToThatFrameAlone) {
  TempDir folder;
  writeFrames(folder);
  const std::vector<std::string> settings = {"--window", "tukey:0.3", "--bandpass", "2:6"};
  const RUN_RESULT run = explorer(
      with(with(kFrames, settings), {"--profile", "all.csv", "--save", "filtered=g%d.npy"}),
      folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  const std::string all = readText(folder.file("all.csv"));
  for (int k = 0; k < 3; k++) {
    const RUN_RESULT alone = explorer(
        with(with({kFrames[k]}, settings), {"--profile", "one.csv", "--save", "filtered=one.npy"}),
        folder);
    ASSERT_EQ(alone.status, 0) << describe(alone);
    // every line of the frame's own profile, the frame number before it
    const std::string one = readText(folder.file("one.csv"));
    // Starts after the header line, which differs between the two files by the frame column.
    size_t start = one.find('\n') + 1, lines = 0;
    while (start < one.size()) {
      const size_t end = one.find('\n', start);
      const std::string line = std::to_string(k) + "," + one.substr(start, end - start) + "\n";
      // The newline in front ties the match to the start of a row; without it, frame 1's text
      // could be found inside a longer row. The row "0,0,inf,..." of frame 1 alone is looked for
      // as "1,0,0,inf,..." in all.csv. The header guarantees a newline before the first row too.
      EXPECT_NE(all.find("\n" + line), std::string::npos) << "frame " << k << ": " << line;
      start = end + 1;
      lines++;
    }
    // Guards against a CSV with hardly any rows, for which the loop above would pass without
    // having compared much.
    EXPECT_GT(lines, 3u);
    EXPECT_EQ(readBytes(folder.file("g" + std::to_string(k) + ".npy")),
              readBytes(folder.file("one.npy")))
        << "filtered frame " << k;
  }
}

TEST(StackRun, RefusesWhatItCannotDoWritingNothing) {
  // Status 1 is for a request that is well formed but cannot be carried out, such as an absent
  // file, a frame out of range or a name that does not fit; status 2 is for options that are
  // malformed or repeated.
  const struct {
    std::vector<std::string> arguments;
    int status;
    // A fragment that has to occur somewhere in the program's output, so the rest of the wording
    // is free to change.
    std::string says;
  } cases[] = {
      {{"f_0.npy", "odd.npy", "f_1.npy", "--profile", "p.csv"}, 1, " Cannot read odd.npy: "},
      {{"f_0.npy", "f_1.npy", "odd.npy", "--save", "picture=out_%d.png"}, 1, "odd.npy"},
      // two FILEs were once a usage error; now a stack, of which one is absent
      {{"--save", "magnitude=out.png", "f_0.npy", "absent.npy"}, 1, " Cannot read absent.npy: "},
      {with(kFrames, {"--frame", "3", "--profile", "p.csv"}), 1, "There is no frame 3"},
      {{"f_0.npy", "--frame", "1", "--profile", "p.csv"}, 1, "There is no frame 1"},
      {with(kFrames, {"--save", "picture=all.png"}), 1, "a PNG holds one"},
      {with(kFrames, {"--save", "picture=a_%d_%d.png"}), 1, "more than one frame number"},
      {with(kFrames, {"--save", "picture=fine_%d.png", "--save", "picture=all.png"}), 1,
       "Cannot write all.png"},
      {with(kFrames, {"--frame", "-1", "--profile", "p.csv"}), 2, "--frame needs"},
      {with(kFrames, {"--frame", "x"}), 2, "--frame needs"},
      {with(kFrames, {"--fps", "0"}), 2, "--fps needs"},
      {with(kFrames, {"--fps", "5", "--fps", "6"}), 2, "--fps given twice"},
  };
  // A fresh folder per case keeps files from one case from hiding or causing a failure in the
  // next.
  for (const auto& c : cases) {
    TempDir folder;
    writeFrames(folder);
    // Taken after writeFrames, so the frames and whatever the Python run leaves behind do not
    // count as written by the program.
    const std::vector<std::string> before = folder.entries();
    const RUN_RESULT run = explorer(c.arguments, folder);
    std::string line;
    for (const std::string& a : c.arguments) line += a + " ";
    EXPECT_TRUE(run.exited) << line;
    EXPECT_EQ(run.status, c.status) << line << describe(run);
    EXPECT_NE(run.all().find(c.says), std::string::npos) << line << describe(run);
    // This matters most where a valid output is asked for beside an invalid one: with fine_%d.png
    // and all.png, the refusal of all.png must come before any fine_ file is written.
    EXPECT_EQ(folder.entries(), before) << line << ": something was written";
  }
}

TEST(StackRun, ThreeDimensionalNpyIsAStackOfItsFrames) {
  TempDir folder;
  // The array has shape (4, 7, 10), frames first, then rows, then columns. Seed 9 and a count of 4
  // are repeated in the check below and must stay equal to these.
  const RUN_RESULT made = python(folder, R"PY(
np.save("cube.npy", np.stack(frames_of(9, 4, 7, 10)))
finish()
)PY");
  ASSERT_EQ(made.status, 0) << describe(made);
  const RUN_RESULT run =
      explorer({"cube.npy", "--profile", "p.csv", "--save", "picture=frame_%02d.npy"}, folder);
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_NE(run.out.find(" Stack of 4 frames of 10 x 7 cells from 1 file"), std::string::npos)
      << run.out;
  // The saved frames are compared exactly, which also proves that the cube was cut along its first
  // axis: any other cut would give another shape.
  const RUN_RESULT check = python(folder, R"PY(
rows, header = read_csv("p.csv")
for k, a in enumerate(frames_of(9, 4, 7, 10)):
    check_rows([r for r in rows if r["frame"] == str(k)], k, a)
    if not np.array_equal(np.load(f"frame_{k:02d}.npy"), a):
        failures.append(f"frame_{k:02d}.npy is not frame {k}")
finish()
)PY");
  EXPECT_EQ(check.status, 0) << describe(check);
}

}  // namespace

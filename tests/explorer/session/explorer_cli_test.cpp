// The fieldexplorer program's command line as a person uses it: --save of
// every view on small lopsided pictures of every input kind, each PNG
// decoded here and compared with the independent model (naive DFT, the
// view formulas, the byte rule, rows bottom up, the colour map's table);
// --help, --version and the usage errors; the must-fail table of bad
// inputs; failed and full-disk writes that leave earlier files whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

#include "COLORMAP.h"
#include "EXPLORER_MEMORY.h"
#include "EXPLORER_OPTIONS.h"
#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "explorer_reference.h"
#include "explorer_run.h"
#include "file_bytes.h"
#include "robust_support.h"
#include "temp_dir.h"

namespace {

// runProgram changes into the test's folder before execv, which does not search PATH, so this must
// be an absolute path: a relative one would be looked up in the temporary folder.
const std::string kProgram = FIELDEXPLORER_PATH;

// Runs the explorer in `folder` with no display, so that anything that
// would open a window fails loudly instead.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder,
                    long long addressLimit = 0) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}}, addressLimit);
}

// The status keeps its initial -1 when a signal or the deadline ended the run, hence the words put
// after it.
std::string describe(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

// Random samples below `top + 1`, fixed by the seed.
std::vector<unsigned> randomSamples(size_t count, unsigned top, unsigned seed) {
  // The C++ standard fixes the sequence of mt19937, so a seed gives the same samples with every
  // library, which the standard distributions do not promise. Hence the plain remainder: top 255
  // gives 0 to 255, top 1 gives single bits.
  std::mt19937 random(seed);
  std::vector<unsigned> samples(count);
  for (unsigned& s : samples) s = random() % (top + 1);
  return samples;
}

// The map the explorer must choose for a view when no --colormap is given; real and imaginary
// share the default branch. A default changed in the program has to be changed here too, or its
// saved views no longer match.
COLORMAP defaultMap(MODEL_VIEW view) {
  switch (view) {
    case MODEL_VIEW::PICTURE:
      return COLORMAP::GREY;
    case MODEL_VIEW::MAGNITUDE:
      return COLORMAP::VIRIDIS;
    case MODEL_VIEW::PHASE:
      return COLORMAP::TWILIGHT;
    default:
      return COLORMAP::DIVERGING;
  }
}

// expectSavedViews goes through this list twice, to build the requests and to check the files, so
// a view added here is both saved and compared. modelViewName must give the name that --save knows
// it by.
const MODEL_VIEW kAllViews[] = {MODEL_VIEW::PICTURE, MODEL_VIEW::MAGNITUDE, MODEL_VIEW::PHASE,
                                MODEL_VIEW::REAL, MODEL_VIEW::IMAGINARY};

// Saves every view of `input` (in `folder`) in one run, with `mapOption`
// (empty: each view's own map) and checks each file against the model.
void expectSavedViews(const TempDir& folder, const std::string& input, const FIELD_2D& cells,
                      bool rawField, const std::string& mapOption = "",
                      COLORMAP given = COLORMAP::GREY) {
  // `given` counts only together with `mapOption` and must be the map that option names; with an
  // empty option the expected map comes from defaultMap.
  std::vector<std::string> arguments;
  if (!mapOption.empty())
    arguments = {"--colormap", mapOption};
  // Builds the joined spelling, for instance --save=phase=phase.png. InputKinds passes --save and
  // its value as two arguments, so both spellings are run.
  for (MODEL_VIEW view : kAllViews)
    arguments.push_back(std::string("--save=") + modelViewName(view) + "=" + modelViewName(view) +
                        ".png");
  arguments.push_back(input);
  const RUN_RESULT run = explorer(arguments, folder.path());
  // An ASSERT leaves this helper but not the test that called it: after a failed run its file
  // checks are skipped and the caller goes on with its next map.
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  for (MODEL_VIEW view : kAllViews) {
    const std::string name = folder.file(std::string(modelViewName(view)) + ".png");
    // A test may call this several times in one folder with the same file names, so the line in
    // the output shows that this run wrote the file and not an earlier one.
    EXPECT_NE(run.out.find(" Wrote " + std::string(modelViewName(view)) + ".png"),
              std::string::npos)
        << run.out;
    const WRITTEN_PNG png = readWrittenPng(name);
    // readWrittenPng gives width 0 for a file it cannot read; stopping here keeps the pixel
    // comparison from running on an empty picture.
    ASSERT_GT(png.width, 0) << name << " is not a PNG";
    std::string first;
    const COLORMAP map = mapOption.empty() ? defaultMap(view) : given;
    const int bad = mismatches(png, modelBytes(cells, rawField, view), map, first);
    EXPECT_EQ(bad, 0) << modelViewName(view) << " of " << input << " (" << colormapName(map)
                      << "): first " << first;
  }
}

// ---- every view on small lopsided pictures ----

struct SIZE {
  int width, height;
};

class SavedViews : public testing::TestWithParam<SIZE> {};

TEST_P(SavedViews, EveryViewInItsOwnMapGreyAndGivenMapsMatchTheModel) {
  const SIZE size = GetParam();
  TempDir folder;
  const std::vector<unsigned> samples =
      randomSamples(size.width * size.height, 255, 17 + size.width);
  writeBytes(folder.file("lopsided.png"), pngPicture(size.width, size.height, 8, 0, samples));
  const FIELD_2D cells = cellsOfSamples(size.width, size.height, 8, 0, samples);
  expectSavedViews(folder, "lopsided.png", cells, false);
  // Grey is the picture view's own map and twilight the phase's, so between them the two forced
  // runs take each view off its default at least once.
  expectSavedViews(folder, "lopsided.png", cells, false, "grey", COLORMAP::GREY);
  expectSavedViews(folder, "lopsided.png", cells, false, "twilight", COLORMAP::TWILIGHT);
}

TEST_P(SavedViews, RawFieldIsStretchedBetweenItsExtremes) {
  const SIZE size = GetParam();
  TempDir folder;
  FIELD_2D field(size.width, size.height);
  std::mt19937 random(5 + size.height);
  // A remainder of 0 gives -3 and one of 999 gives 7. The values leave a picture's 0 to 1 range on
  // both sides, so a reader that did not stretch them would clamp many cells to byte 0 or 255.
  for (int i = 0; i < field.totalCells(); i++)
    field[i] = static_cast<float>(-3.0 + 10.0 * (random() % 1000) / 999.0);
  // Keeps what field.write prints out of the test's own output. The capture must be closed before
  // another begins, since googletest allows one at a time.
  testing::internal::CaptureStdout();
  field.write(folder.file("lopsided.field"));
  testing::internal::GetCapturedStdout();
  expectSavedViews(folder, "lopsided.field", field, true);
}

// The element shift depends on whether a side is even or odd, and the first four sizes cover the
// combinations: 6x4 is even in both, 7x5 odd in both, 4x9 and 5x6 are one of each. 9x1 adds a
// picture of a single row.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SavedViews, testing::Values(SIZE{6, 4}, SIZE{7, 5}, SIZE{4, 9}, SIZE{5, 6}, SIZE{9, 1}),
    [](const testing::TestParamInfo<SIZE>& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// ---- every input kind, recognised by content ----

struct INPUT_KIND {
  // Becomes part of the test's name, so letters and digits only; the test also works out from it
  // which kind the program must report.
  const char* name;
  const char* fileName;  // the name it is given: never what decides its kind
  // writes the file into the folder and gives the cells it must read as
  std::function<FIELD_2D(const TempDir&, const std::string&)> make;
  // Chooses how the model turns cells into bytes: a raw field is stretched between its extremes, a
  // picture is not.
  bool rawField;
};

// googletest finds this overload through the namespace of the type when it prints a parameter;
// without it a failing row would be shown as raw bytes.
void PrintTo(const INPUT_KIND& row, std::ostream* out) {
  *out << row.name;
}

const int kW = 7, kH = 5;  // odd and non-square: flips and transposes show

std::function<FIELD_2D(const TempDir&, const std::string&)> png(int bitDepth, int colorType,
                                                                unsigned seed) {
  // Captured by value, because the table keeps this function and calls it in a test, long after
  // the parameters of png() are gone.
  return [=](const TempDir& folder, const std::string& name) {
    // Samples a pixel has by PNG colour type: RGB (2) has 3, grey with alpha (4) 2, RGBA (6) 4,
    // grey (0) and palette (3) 1. An RGBA picture thus takes 7 * 5 * 4 = 140 samples.
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    std::vector<unsigned char> palette;
    unsigned top = (1u << bitDepth) - 1;
    if (colorType == 3) {
      std::mt19937 random(seed);
      // Three bytes for each of the 2^bitDepth entries: a depth of 2 gives 12 bytes, four colours.
      // Samples run up to 2^bitDepth - 1, so no index points past the palette.
      palette.resize(3u << bitDepth);
      for (unsigned char& c : palette) c = static_cast<unsigned char>(random());
    }
    const std::vector<unsigned> samples = randomSamples(kW * kH * channels, top, seed);
    writeBytes(folder.file(name), pngPicture(kW, kH, bitDepth, colorType, samples, palette));
    // The expected cells come from the samples and not from the file just written, so a mistake
    // shared by a PNG writer and a PNG reader cannot hide.
    return cellsOfSamples(kW, kH, bitDepth, colorType, samples, palette);
  };
}

std::function<FIELD_2D(const TempDir&, const std::string&)> jpeg(int channels) {
  return [=](const TempDir& folder, const std::string& name) {
    const int w = 13, h = 7;  // not a whole number of 8 x 8 blocks
    std::vector<unsigned char> pixels(w * h * channels);
    // The steps differ by column, row and channel, so swapping two of them changes the picture.
    // The last sample of a colour picture is 12 * 19 + 6 * 41 + 2 * 70 = 614, stored as 102.
    for (int r = 0; r < h; r++)
      for (int x = 0; x < w; x++)
        for (int c = 0; c < channels; c++)
          pixels[(r * w + x) * channels + c] =
              static_cast<unsigned char>((x * 19 + r * 41 + c * 70) % 256);
    writeBytes(folder.file(name), jpegPicture(w, h, channels, pixels));
    // JPEG loses detail, so the pixels above are not what a reader gets back; the expectation is
    // the file as libjpeg decodes it.
    return cellsOfJpeg(folder.file(name));
  };
}

FIELD_2D rawField(const TempDir& folder, const std::string& name) {
  FIELD_2D field(kW, kH);
  // The remainders are 0 to 96, so values lie between -1 and 1.88: cell 0 gives -1, and cell 1 has
  // remainder 62 and gives 0.86. 97 is prime and above the 35 cells, so no value occurs twice.
  for (int i = 0; i < field.totalCells(); i++)
    field[i] = static_cast<float>((i * 7919 % 97) * 0.03 - 1);
  testing::internal::CaptureStdout();
  field.write(folder.file(name));
  testing::internal::GetCapturedStdout();
  return field;
}

// The PNG rows go through the colour types and their bit depths, each with a seed of its own. The
// last four rows carry the ending of another kind, and must still be read by their content.
const INPUT_KIND kInputKinds[] = {
    {"Grey1", "in.png", png(1, 0, 1), false},
    {"Grey2", "in.png", png(2, 0, 2), false},
    {"Grey4", "in.png", png(4, 0, 3), false},
    {"Grey8", "in.png", png(8, 0, 4), false},
    {"Grey16", "in.png", png(16, 0, 5), false},
    {"GreyAlpha8", "in.png", png(8, 4, 6), false},
    {"GreyAlpha16", "in.png", png(16, 4, 7), false},
    {"Rgb8", "in.png", png(8, 2, 8), false},
    {"Rgb16", "in.png", png(16, 2, 9), false},
    {"Rgba8", "in.png", png(8, 6, 10), false},
    {"Rgba16", "in.png", png(16, 6, 11), false},
    {"Palette1", "in.png", png(1, 3, 12), false},
    {"Palette2", "in.png", png(2, 3, 13), false},
    {"Palette4", "in.png", png(4, 3, 14), false},
    {"Palette8", "in.png", png(8, 3, 15), false},
    {"JpegGrey", "in.jpg", jpeg(1), false},
    {"JpegColour", "in.jpeg", jpeg(3), false},
    {"RawField", "in.field", rawField, true},
    {"PngNamedJpg", "picture.jpg", png(8, 2, 16), false},
    {"JpegNamedPng", "picture.png", jpeg(3), false},
    {"RawFieldNamedPng", "field.png", rawField, true},
    {"RawFieldNamedJpg", "field.jpg", rawField, true},
};

class InputKinds : public testing::TestWithParam<INPUT_KIND> {};

TEST_P(InputKinds, PictureAndMagnitudeOfWhatWasReadMatchTheModel) {
  const INPUT_KIND& row = GetParam();
  TempDir folder;
  const FIELD_2D cells = row.make(folder, row.fileName);
  const RUN_RESULT run = explorer({"--save", "picture=p.png", "--save", "magnitude=m.png", "--save",
                                   "phase=f.png", row.fileName},
                                  folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // Worked out from the row's name: one that begins with Jpeg is expected to be reported as a
  // JPEG. A new row must therefore begin with Jpeg exactly when its function writes one.
  const std::string kind =
      row.rawField ? "field file"
      : std::string(row.name).find("Jpeg") == 0 || std::string(row.name) == "JpegNamedPng"
          ? "JPEG picture"
          : "PNG picture";
  EXPECT_NE(run.out.find(kind), std::string::npos) << "read as what? " << run.out;
  struct CHECK {
    const char* file;
    MODEL_VIEW view;
  };
  for (const CHECK& check :
       {CHECK{"p.png", MODEL_VIEW::PICTURE}, CHECK{"m.png", MODEL_VIEW::MAGNITUDE},
        CHECK{"f.png", MODEL_VIEW::PHASE}}) {
    std::string first;
    const int bad =
        mismatches(readWrittenPng(folder.file(check.file)),
                   modelBytes(cells, row.rawField, check.view), defaultMap(check.view), first);
    EXPECT_EQ(bad, 0) << modelViewName(check.view) << ": first " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InputKinds, testing::ValuesIn(kInputKinds),
                         [](const testing::TestParamInfo<INPUT_KIND>& info) {
                           return std::string(info.param.name);
                         });

// 16-bit samples are read at full precision: two pictures whose high bytes
// agree and whose low bytes differ give different picture bytes, as
// value / 65535 says (a reader of the high byte alone would make them equal).
TEST(SixteenBitInput, LowBytesChangeThePicture) {
  TempDir folder;
  const int w = 5, h = 3;
  std::vector<unsigned> low(w * h), high(w * h);
  for (int i = 0; i < w * h; i++) {
    // The largest is 40 + 13 * 14 = 222, still one byte. For 40 the samples are 10240 and 10495;
    // value / 65535 * 255 is value / 257, so they come to 39.8 and 40.8 and are stored as 39 and
    // 40. The two bytes differ by one in the same way for all 15 cells.
    const unsigned hi = static_cast<unsigned>(40 + 13 * i);
    low[i] = hi << 8;
    high[i] = hi << 8 | 0xff;
  }
  writeBytes(folder.file("low.png"), pngPicture(w, h, 16, 0, low));
  writeBytes(folder.file("high.png"), pngPicture(w, h, 16, 0, high));
  ASSERT_EQ(explorer({"--save", "picture=low_out.png", "low.png"}, folder.path()).status, 0);
  ASSERT_EQ(explorer({"--save", "picture=high_out.png", "high.png"}, folder.path()).status, 0);
  const WRITTEN_PNG a = readWrittenPng(folder.file("low_out.png"));
  const WRITTEN_PNG b = readWrittenPng(folder.file("high_out.png"));
  ASSERT_EQ(a.width, w);
  ASSERT_EQ(b.width, w);
  int differing = 0;
  for (int r = 0; r < h; r++) {
    for (int x = 0; x < w; x++) {
      const int i = r * w + x;
      // Samples and pixel() both count rows from the top, so one index serves both with no flip.
      // The picture view is saved in grey, so the red channel stands for the pixel.
      EXPECT_EQ(a.pixel(x, r)[0], byteRule(static_cast<float>(low[i] / 65535.0))) << i;
      EXPECT_EQ(b.pixel(x, r)[0], byteRule(static_cast<float>(high[i] / 65535.0))) << i;
      differing += a.pixel(x, r)[0] != b.pixel(x, r)[0];
    }
  }
  EXPECT_EQ(differing, w * h);
}

// ---- PngSuite: palettes, and interlaced pictures read as the plain ones ----

std::string pngSuite(const std::string& name) {
  return std::string(PNGSUITE_DIR) + "/" + name + ".png";
}

class PngSuitePictures : public testing::TestWithParam<const char*> {};

TEST_P(PngSuitePictures, PlainAndInterlacedMatchTheModel) {
  const std::string plain = std::string("basn") + GetParam();
  const std::string interlaced = std::string("basi") + GetParam();
  // A missing suite is a failure and not a skip, so a wrong PNGSUITE_DIR cannot pass unnoticed.
  ASSERT_TRUE(access(pngSuite(plain).c_str(), R_OK) == 0)
      << "PngSuite not found: no " << pngSuite(plain) << " (configure with -DPNGSUITE_DIR=)";
  TempDir folder;
  // Both runs are compared with the cells of the plain file, decoded by libpng. The interlaced
  // file holds the same picture, so it must lead to the same views.
  const FIELD_2D cells = cellsOfDecodedPng(pngSuite(plain));
  for (const std::string& name : {plain, interlaced}) {
    const RUN_RESULT run = explorer(
        {"--save", "picture=p.png", "--save", "magnitude=m.png", pngSuite(name)}, folder.path());
    ASSERT_TRUE(run.exited && run.status == 0) << name << ": " << describe(run);
    std::string first;
    EXPECT_EQ(mismatches(readWrittenPng(folder.file("p.png")),
                         modelBytes(cells, false, MODEL_VIEW::PICTURE), COLORMAP::GREY, first),
              0)
        << name << " picture: " << first;
    EXPECT_EQ(mismatches(readWrittenPng(folder.file("m.png")),
                         modelBytes(cells, false, MODEL_VIEW::MAGNITUDE), COLORMAP::VIRIDIS, first),
              0)
        << name << " magnitude: " << first;
  }
}

// Each entry completes two file names, 0g01 giving basn0g01.png and basi0g01.png. googletest
// numbers these cases, which is why the failure messages carry the file name.
INSTANTIATE_TEST_SUITE_P(Kinds, PngSuitePictures,
                         testing::Values("0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16",
                                         "3p01", "3p02", "3p04", "3p08", "4a08", "4a16", "6a08",
                                         "6a16"));

// ---- the command line itself ----

TEST(CommandLine, HelpAndVersionExitZeroAndSayWhatTheyShould) {
  TempDir folder;
  const RUN_RESULT help = explorer({"--help"}, folder.path());
  EXPECT_TRUE(help.exited && help.status == 0) << describe(help);
  for (const char* part : {"usage: fieldexplorer", "--save VIEW=FILE", "--colormap", "picture",
                           "magnitude", "phase", "real", "imaginary", "grey", "viridis", "twilight",
                           "diverging", "shift + left drag", "quit"})
    EXPECT_NE(help.out.find(part), std::string::npos) << "--help does not say " << part;
  const RUN_RESULT version = explorer({"--version"}, folder.path());
  EXPECT_TRUE(version.exited && version.status == 0) << describe(version);
  EXPECT_TRUE(std::regex_search(version.out, std::regex("^fieldexplorer [0-9]+\\.[0-9]+")))
      << version.out;
  // runProgram keeps its capture files in a folder of its own, so this one stays empty unless the
  // program writes something.
  EXPECT_TRUE(folder.entries().empty());
}

// On a terminal (util-linux's script gives the run one) a headless run says
// each stage of its work on standard error; with standard error a file, as
// in every other test here, it says nothing of them.
TEST(CommandLine, StagesAreSaidOnATerminalOnly) {
  TempDir folder;
  writeBytes(folder.file("small.png"), pngPicture(6, 4, 8, 0, std::vector<unsigned>(24, 77)));
  // script hands this line to a shell, so the program's path must hold no spaces or other
  // characters the shell would interpret.
  const std::string command = std::string(kProgram) + " --save magnitude=m.png small.png";
  // With -e script ends with the command's own exit status, which the check below relies on; -q
  // drops its own messages, and its transcript goes to /dev/null. The terminal joins standard
  // output and error, so the stages turn up in `out`.
  const RUN_RESULT onTerminal =
      runProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, folder.path(), {});
  ASSERT_TRUE(onTerminal.exited && onTerminal.status == 0) << describe(onTerminal);
  size_t at = 0;
  for (const char* stage : {" Reading small.png ...", " Transforming 6 x 4 cells ...",
                            " Read small.png: ", " Writing the views ...", " Wrote m.png"}) {
    // The search starts where the previous stage was found, so a stage said too early is not found
    // and the test fails: this checks the order as well as the words.
    const size_t found = onTerminal.out.find(stage, at);
    ASSERT_NE(found, std::string::npos) << "not said in order: " << stage << "\n"
                                        << describe(onTerminal);
    at = found;
  }
  const RUN_RESULT toFile = explorer({"--save", "magnitude=m2.png", "small.png"}, folder.path());
  ASSERT_TRUE(toFile.exited && toFile.status == 0) << describe(toFile);
  // runProgram sends standard error to a file, so the program has no terminal there and must stay
  // silent on it.
  EXPECT_EQ(toFile.err, "");
  EXPECT_EQ(toFile.all().find("Transforming"), std::string::npos) << describe(toFile);
}

struct USAGE_ERROR {
  const char* name;
  std::vector<std::string> arguments;
  const char* culprit;  // what the message must name
};

void PrintTo(const USAGE_ERROR& row, std::ostream* out) {
  *out << row.name;
}

// An option that lacks its value stands last, with nothing after it that could be taken for the
// value. Where two options exclude each other or one is repeated, the later one is the culprit:
// --window then --periodic-smooth names --periodic-smooth, and the reverse order names --window.
const USAGE_ERROR kUsageErrors[] = {
    {"UnknownOption", {"--bogus", "in.png"}, "--bogus"},
    {"UnknownShortOption", {"-z", "in.png"}, "-z"},
    {"UnknownView", {"--save", "spectrum=out.png", "in.png"}, "spectrum"},
    {"UnknownViewJoined", {"--save=magnitudes=out.png", "in.png"}, "magnitudes"},
    {"SaveWithoutValue", {"in.png", "--save"}, "--save"},
    {"SaveWithoutFile", {"--save", "magnitude", "in.png"}, "magnitude"},
    {"SaveWithEmptyFile", {"--save", "magnitude=", "in.png"}, "magnitude="},
    {"UnknownColormap",
     {"--colormap", "rainbow", "--save", "magnitude=out.png", "in.png"},
     "rainbow"},
    {"ColormapWithoutValue", {"--save", "magnitude=out.png", "in.png", "--colormap"}, "--colormap"},
    // the filter's options
    {"PeriodNotANumber", {"--lowpass", "wide", "--save", "filtered=f.png", "in.png"}, "wide"},
    {"PeriodZero", {"--highpass", "0", "--save", "filtered=f.png", "in.png"}, "--highpass"},
    {"PeriodNegative", {"--lowpass", "-4", "--save", "filtered=f.png", "in.png"}, "--lowpass"},
    {"BandTheWrongWayRound", {"--bandpass", "16:4", "--save", "filtered=f.png", "in.png"}, "16:4"},
    {"BandEqualPeriods", {"--bandpass", "8:8", "--save", "filtered=f.png", "in.png"}, "8:8"},
    {"BandOnePeriod", {"--bandpass", "8", "--save", "filtered=f.png", "in.png"}, "--bandpass"},
    {"UnknownShape",
     {"--lowpass", "8", "--shape", "box", "--save", "filtered=f.png", "in.png"},
     "box"},
    {"ButterworthOrderNotANumber",
     {"--lowpass", "8", "--shape", "butterworth:two", "--save", "filtered=f.png", "in.png"},
     "butterworth:two"},
    {"ShapeWithoutFilter", {"--shape", "ideal", "--save", "filtered=f.png", "in.png"}, "--shape"},
    {"TwoFilters",
     {"--lowpass", "8", "--highpass", "4", "--save", "filtered=f.png", "in.png"},
     "--highpass"},
    {"MaskWithoutValue", {"--save", "filtered=f.png", "in.png", "--mask"}, "--mask"},
    // the analysis options
    {"UnknownWindow", {"--window", "hamming", "--save", "magnitude=m.png", "in.png"}, "hamming"},
    {"HannTakesNoParameter",
     {"--window", "hann:2", "--save", "magnitude=m.png", "in.png"},
     "hann:2"},
    {"TukeyAboveOne",
     {"--window", "tukey:1.5", "--save", "magnitude=m.png", "in.png"},
     "tukey:1.5"},
    {"KaiserAboveHundred",
     {"--window", "kaiser:101", "--save", "magnitude=m.png", "in.png"},
     "kaiser:101"},
    {"KaiserNotANumber",
     {"--window", "kaiser:big", "--save", "magnitude=m.png", "in.png"},
     "kaiser:big"},
    {"WindowAndPeriodicSmooth",
     {"--window", "hann", "--periodic-smooth", "--save", "magnitude=m.png", "in.png"},
     "--periodic-smooth"},
    {"PeriodicSmoothAndWindow",
     {"--periodic-smooth", "--window", "hann", "--save", "magnitude=m.png", "in.png"},
     "--window"},
    {"WindowTwice",
     {"--window", "hann", "--window", "blackman", "--save", "magnitude=m.png", "in.png"},
     "--window"},
    {"ProfileTwice", {"--profile", "a.csv", "--profile", "b.csv", "in.png"}, "--profile"},
    {"ProfileWithoutValue", {"in.png", "--profile"}, "--profile"},
};

class UsageErrors : public testing::TestWithParam<USAGE_ERROR> {};

TEST_P(UsageErrors, ExitTwoNamingTheCulpritWritingNothing) {
  const USAGE_ERROR& row = GetParam();
  TempDir folder;
  // The input is a valid picture, so the command line is the one thing wrong with the run.
  writeBytes(folder.file("in.png"), pngPicture(3, 2, 8, 0, {1, 2, 3, 4, 5, 6}));
  const RUN_RESULT run = explorer(row.arguments, folder.path());
  // Status 2 is for the command line; files that cannot be read or written end with status 1.
  EXPECT_TRUE(run.exited && run.status == 2) << describe(run);
  EXPECT_NE(run.err.find(row.culprit), std::string::npos) << describe(run);
  EXPECT_NE(run.err.find("usage: fieldexplorer"), std::string::npos) << describe(run);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.png"});
}

INSTANTIATE_TEST_SUITE_P(Table, UsageErrors, testing::ValuesIn(kUsageErrors),
                         [](const testing::TestParamInfo<USAGE_ERROR>& info) {
                           return std::string(info.param.name);
                         });

// ---- the must-fail table ----

struct BAD_FILE {
  // Becomes part of the test's name and of the input file's name, so letters, digits and
  // underscores only.
  std::string name;
  std::function<BYTES()> bytes;  // empty: no file at all
};

void PrintTo(const BAD_FILE& row, std::ostream* out) {
  *out << row.name;
}

// The bad-input table's noise picture, cut short in the same places.
std::vector<PNG_CHUNK> noiseChunks() {
  const int w = 40, h = 30;
  std::mt19937 random(7);
  BYTES filtered;
  for (int r = 0; r < h; r++) {
    // Each row begins with its PNG filter type, 0 for unfiltered, so 30 rows of 40 pixels make 30
    // * 41 = 1230 bytes.
    filtered.push_back(0);
    for (int x = 0; x < w; x++) filtered.push_back(static_cast<unsigned char>(random()));
  }
  const BYTES stream = deflated(filtered);
  // Random bytes hardly compress, so each third is about 410 bytes, enough for a cut 200 bytes
  // into one to fall inside its data. The last third also takes what the division leaves over.
  const size_t third = stream.size() / 3;
  return {ihdrChunk(w, h, 8, 0),
          {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'n', 'o', 'i', 's', 'e'}},
          {"IDAT", BYTES(stream.begin(), stream.begin() + third)},
          {"IDAT", BYTES(stream.begin() + third, stream.begin() + 2 * third)},
          {"IDAT", BYTES(stream.begin() + 2 * third, stream.end())},
          {"IEND", {}}};
}

BYTES noiseCut(size_t kept) {
  std::vector<PNG_CHUNK> chunks = noiseChunks();
  // Keeps the first `kept` of the six chunks: 0 leaves the signature alone, 1 the IHDR too, 3 ends
  // after the first IDAT, 6 is the whole file.
  chunks.resize(kept);
  return pngFile(chunks);
}

std::function<BYTES()> header(uint32_t width, uint32_t height, int colorType = 0) {
  return [=] {
    // The sizes are promises the 64 deflated bytes do not keep, so the file stays tiny. 65536 x
    // 65536 wraps to 0 in 32 bits and 70000 x 70000 to 605,032,704, while 50000 x 50000 fits an
    // unsigned 32-bit count but not a signed one.
    return pngFile(
        {ihdrChunk(width, height, 8, colorType), {"IDAT", deflated(BYTES(64, 0))}, {"IEND", {}}});
  };
}

std::function<BYTES()> raw(int32_t width, int32_t height, size_t cells) {
  // The cell count is given apart from the sizes, so the two can disagree. 46341 x 46341 is
  // 2,147,488,281, just above the signed 32-bit limit, and 46340 x 46340 just below it. 65536 x
  // 65536 wraps to 0, which would match the 0 cells given if the product were taken in 32 bits.
  return [=] { return rawFieldFile(width, height, std::vector<double>(cells, 0.25)); };
}

std::function<BYTES()> bytes(BYTES content) {
  return [content] { return content; };
}

std::vector<BAD_FILE> badFiles() {
  std::vector<BAD_FILE> rows = {
      {"MissingFile", nullptr},
      {"EmptyFile", bytes({})},
      {"TextFile", bytes({'J', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '.', '\n'})},
      {"PngCutInsideSignature",
       [] {
         BYTES b = noiseCut(6);
         // Five of the eight signature bytes are left.
         b.resize(5);
         return b;
       }},
      {"PngCutAfterSignature", [] { return noiseCut(0); }},
      {"PngCutInsideIhdr",
       [] {
         BYTES b = noiseCut(6);
         // After the signature come 8 bytes of chunk length and type, then 6 of IHDR's 13: the
         // width is whole and the height cut in half.
         b.resize(noiseCut(0).size() + 8 + 6);
         return b;
       }},
      {"PngCutAfterIhdr", [] { return noiseCut(1); }},
      {"PngCutAfterText", [] { return noiseCut(2); }},
      {"PngCutAfterIdat1Of3", [] { return noiseCut(3); }},
      {"PngCutAfterIdat2Of3", [] { return noiseCut(4); }},
      {"PngCutInsideIdat2Of3",
       [] {
         BYTES b = noiseCut(6);
         // The second IDAT's length and type, then 200 bytes of its data: the chunk announces more
         // than the file still holds.
         b.resize(noiseCut(3).size() + 8 + 200);
         return b;
       }},
      {"PngWidth0", header(0, 4)},
      {"PngHeight0", header(4, 0)},
      {"PngWidth2pow31Minus1", header(INT_MAX, 1)},
      {"PngHeight2pow31Minus1", header(1, INT_MAX)},
      {"PngWidth2pow31", header(0x80000000u, 1)},
      {"PngCells2pow32", header(65536, 65536)},
      {"PngCellsOverflow32Bits", header(70000, 70000)},
      {"PngCellsOverflowSigned32Bits", header(50000, 50000)},
      {"Png8GigabytesIn57Bytes", header(1000000, 2000, 6)},
      {"Png2GiBTextChunk",
       [] {
         BYTES b = pngFile({ihdrChunk(4, 4, 8, 0)});
         // The first four bytes are a length of 2^31 - 1, the largest PNG allows, with five bytes
         // of data behind it. A reader that trusted the length would allocate 2 GiB for them.
         const BYTES chunk = {0x7f, 0xff, 0xff, 0xff, 't', 'E', 'X', 't', 'a', 'b', 'c', 0, 'd'};
         b.insert(b.end(), chunk.begin(), chunk.end());
         return b;
       }},
      {"JpegSignatureOnly", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'})},
      {"JpegCutShort",
       [] {
         std::vector<unsigned char> pixels(16 * 8, 100);
         BYTES b = jpegPicture(16, 8, 1, pixels);
         // Two flat blocks need few scan bytes, so headers are most of this file and half of it
         // ends among them; the next row cuts inside the scan instead.
         b.resize(b.size() / 2);
         return b;
       }},
      {"JpegCutInsideItsScan",
       [] {
         // detail all over, so that the scan is most of the file and the cut
         // falls inside it, past every header
         std::vector<unsigned char> pixels(96 * 64);
         for (size_t i = 0; i < pixels.size(); i++) {
           // The cast keeps bits 24 to 31 of the product, which jump from one pixel to the next:
           // pixel 0 is 0, pixel 1 is 158, pixel 2 is 60.
           pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
         }
         BYTES b = jpegPicture(96, 64, 1, pixels);
         b.resize(b.size() * 3 / 4);
         return b;
       }},
      {"RawWidthOnly", bytes({3, 0, 0, 0})},
      {"RawNegativeWidth", raw(-3, 2, 6)},
      {"RawNegativeHeight", raw(3, -2, 6)},
      {"RawMostNegativeSizes", raw(INT_MIN, INT_MIN, 0)},
      {"RawZeroSize", raw(0, 0, 0)},
      {"RawCellsOverflowSigned32Bits", raw(46341, 46341, 1)},
      {"RawCells2pow32", raw(65536, 65536, 0)},
      {"RawSizes2pow31Minus1", raw(INT_MAX, INT_MAX, 0)},
      {"RawOneCellShort", raw(3, 2, 5)},
      {"RawOneCellLong", raw(3, 2, 7)},
      {"RawHeaderOnly", raw(2, 2, 0)},
      {"RawLargestCountOneCellGiven", raw(46340, 46340, 1)},
      {"RawPartialDouble", bytes({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
  };
  // every corrupted picture of PngSuite
  if (DIR* dir = opendir(PNGSUITE_DIR)) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // PngSuite's corrupted pictures are the ones whose names begin with x.
      if (name.size() > 4 && name[0] == 'x' && name.compare(name.size() - 4, 4, ".png") == 0) {
        const std::string path = std::string(PNGSUITE_DIR) + "/" + name;
        // The ending is cut off because a test name may not hold a dot. The path is captured by
        // value, and the file is read when its test runs, not while the table is built.
        rows.push_back(
            {"PngSuite_" + name.substr(0, name.size() - 4), [path] { return readBytes(path); }});
      }
    }
    closedir(dir);
  }
  return rows;
}

class BadFiles : public testing::TestWithParam<BAD_FILE> {};

TEST_P(BadFiles, EndWithStatusOneNamingTheFileNoWindowNothingWritten) {
  const BAD_FILE& row = GetParam();
  TempDir folder;
  // The ending belongs to no format, so the name gives the program no hint of what the content is
  // meant to be.
  const std::string name = row.name + ".input";
  // A row without a function leaves the folder empty, so the program is given the name of a file
  // that does not exist.
  if (row.bytes)
    writeBytes(folder.file(name), row.bytes());
  const std::vector<std::string> before = folder.entries();
  // in the window's way (no display: a window that opened would fail
  // differently) and the headless way
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{name},
        std::vector<std::string>{"--save", "magnitude=m.png", "--save", "picture=p.png", name}}) {
    // The cap is 4 GiB of address space. A program that allocated what a false header promises
    // would run into it rather than burden the machine.
    const RUN_RESULT run = explorer(arguments, folder.path(), 4LL << 30);
    // A crash fails here too, since a run ended by a signal has `exited` false.
    EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
    EXPECT_NE(run.all().find(name), std::string::npos) << "the message does not name the file\n"
                                                       << describe(run);
    EXPECT_EQ(run.all().find("display"), std::string::npos) << "it tried to open a window\n"
                                                            << describe(run);
    // Compared with the listing taken before the runs, which holds the input or, for the missing
    // file, nothing: no m.png or p.png may appear.
    EXPECT_EQ(folder.entries(), before) << describe(run);
  }
}

// The table is built when googletest registers the tests, so badFiles() may not depend on anything
// a test sets up.
INSTANTIATE_TEST_SUITE_P(Table, BadFiles, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BAD_FILE>& info) {
                           return info.param.name;
                         });

// A file no reader knows, and that is no raw field either (its first two
// ints and its length disagree), is said to be in none of the formats read,
// listed as the field library lists them, with what its header would have
// meant as a raw field; a raw field that fits its header still reads.
TEST(UnknownFiles, AreSaidToBeInNoFormatReadHereAndTheFormatsListed) {
  // readableFormats() is asked in this process, not in the program under test, so the scientific
  // formats must be added here before the expected list is made.
  addScientificFormats();
  const std::string list = "is not in any format read here (" + readableFormats() + ")";
  // The numbers are the first eight bytes read as two little-endian ints: G, I, F, 8 are
  // 0x38464947, or 944130375. The short field needs 8 + 6 * 8 = 56 bytes and has 8 + 5 * 8 = 48.
  // The text begins with PK as zip files do, which alone must not make it one.
  const struct {
    const char* name;
    BYTES bytes;
    const char* asRaw;  // what the message says of it as a raw field
  } rows[] = {
      {"text.txt", BYTES{'P', 'K', ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'z', 'i', 'p', '\n'},
       "a field of 1763724112 x 1869488243 cells would be"},
      {"picture.gif", BYTES{'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0, 0, 0, 0, 0x3b},
       "a field of 944130375 x 352569 cells would be"},
      {"short.field", rawFieldFile(3, 2, std::vector<double>(5, 0.25)),
       "a field of 3 x 2 cells would be 56 bytes long, not 48"},
      {"tiny.bin", BYTES{1, 2, 3}, "too short to hold a width and a height"},
  };
  TempDir folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    writeBytes(folder.file(row.name), row.bytes);
    const RUN_RESULT run = explorer({"--save", "magnitude=m.png", row.name}, folder.path());
    EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
    EXPECT_NE(run.all().find(std::string(row.name) + ": it " + list), std::string::npos)
        << describe(run);
    EXPECT_NE(run.all().find(std::string("read as a raw field file, ") + row.asRaw),
              std::string::npos)
        << describe(run);
  }
  // Six doubles for 3 x 2 cells make the 56 bytes the header calls for: the same header as
  // short.field, now accepted.
  writeBytes(folder.file("fits.field"), rawFieldFile(3, 2, {1, 2, 3, 4, 5, 6}));
  const RUN_RESULT raw = explorer({"--save", "picture=p.png", "fits.field"}, folder.path());
  EXPECT_TRUE(raw.exited && raw.status == 0) << describe(raw);
  EXPECT_EQ(raw.all().find("not in any format"), std::string::npos) << describe(raw);
}

// --help's FILE names the formats the libraries read, in their own words.
TEST(CommandLine, HelpListsTheFormatsRead) {
  addScientificFormats();
  const std::string list = readableFormats();
  for (const char* format : {"PNG", "JPEG", "raw field", "NumPy .npy/.npz", "TIFF", "FITS", "HDF5",
                             "netCDF (classic, 64-bit offset, CDF-5, netCDF-4)", "Zarr v2/v3"})
    EXPECT_NE(list.find(format), std::string::npos) << "the library does not list " << format;
  TempDir folder;
  const RUN_RESULT help = explorer({"--help"}, folder.path());
  ASSERT_TRUE(help.exited && help.status == 0) << describe(help);
  // the help wraps the list over lines: compared word by word
  const auto words = [](const std::string& text) {
    // Turns each run of spaces and line breaks into one space, so a list broken over indented
    // lines equals the unbroken one.
    return std::regex_replace(text, std::regex("[ \n]+"), " ");
  };
  EXPECT_NE(words(help.out).find(words(list)), std::string::npos) << help.out;
  // FILE's paragraph, up to the next blank line, fits a terminal
  const size_t file = help.out.find("\nFILE  ");
  ASSERT_NE(file, std::string::npos) << help.out;
  // The text starts at FILE, past the line break that was matched, and ends with the paragraph's
  // last line. Without a blank line after it the length is huge, and substr stops at the end of
  // the help.
  std::istringstream paragraph(help.out.substr(file + 1, help.out.find("\n\n", file) - file));
  for (std::string line; std::getline(paragraph, line);)
    EXPECT_LE(line.size(), 80u) << "wider than a terminal: " << line;
}

TEST(BadFiles, PngSuiteCorruptedPicturesAreInTheTable) {
  int corrupted = 0;
  // Without the folder badFiles() merely adds no rows, and the table would pass without the
  // suite's corrupted pictures; this count makes their absence a failure.
  for (const BAD_FILE& row : badFiles()) corrupted += row.name.compare(0, 10, "PngSuite_x") == 0;
  EXPECT_GE(corrupted, 14) << "PngSuite's x* pictures not found in " << PNGSUITE_DIR;
}

// ---- pictures larger than memory ----

// The megabytes a "would need N MB" message names.
long long neededMegabytes(const std::string& text) {
  std::smatch match;
  // With no such message the result is -1, which fails the caller's lower bound.
  if (!std::regex_search(text, match, std::regex("would need ([0-9]+) MB")))
    return -1;
  return std::stoll(match[1]);
}

long long availableMegabytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kb = 0;
  std::string unit;
  // Reads lines of the form name, number, unit. A line without a unit would put the reading out of
  // step and end the loop; MemAvailable stands near the top of the file, ahead of such lines.
  while (meminfo >> key >> kb >> unit)
    if (key == "MemAvailable:")
      return kb / 1024;
  return -1;
}

// A header that promises more cells than memory holds is refused with what
// it would need, before allocating: capped at 4 GB of address space, a
// program that tried to allocate the cells would die of it instead.
TEST(HugePictures, RefusedBeforeAllocatingSayingWhatTheyWouldNeed) {
  TempDir folder;
  const long long available = availableMegabytes();
  ASSERT_GT(available, 0);
  // the most cells a 32-bit count allows: a picture and its spectrum need
  // more than 12 bytes a cell, 24 GB in all
  const long long side = 46340;
  // 46340 * 46340 * 12 bytes come to 24574 MB. A machine with that much available could accept the
  // picture, so there would be no refusal to test.
  if (side * side * 12 / (1 << 20) <= available)
    GTEST_SKIP() << "this machine holds a " << side << " x " << side << " picture";
  writeBytes(folder.file("huge.png"),
             header(static_cast<uint32_t>(side), static_cast<uint32_t>(side))());
  // a raw field whose length matches its header: a sparse file
  const std::string rawName = folder.file("huge.field");
  // Writes the eight bytes of the two sizes; the cells are added by stretching the file.
  writeBytes(rawName, rawFieldFile(static_cast<int32_t>(side), static_cast<int32_t>(side), {}));
  // The length becomes about 17 GB without taking that room on disk, so the file agrees with its
  // header and the refusal has to come from the memory check.
  ASSERT_EQ(truncate(rawName.c_str(), 8 + 8 * side * side), 0) << std::strerror(errno);
  for (const char* name : {"huge.png", "huge.field"}) {
    const RUN_RESULT run = explorer({"--save", "magnitude=m.png", name}, folder.path(), 4LL << 30);
    EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
    EXPECT_NE(run.all().find(name), std::string::npos) << describe(run);
    const long long needed = neededMegabytes(run.all());
    // Four bytes a cell, 8191 MB here, is what the float cells take by themselves. The bound stays
    // under the full need, so a change to the exact figure does not break it.
    EXPECT_GE(needed, side * side * 4 / (1 << 20)) << describe(run);
    EXPECT_EQ(access(folder.file("m.png").c_str(), F_OK), -1);
  }
}

// What a run holds a cell, as its peak resident size shows: a run on a
// 2048^2 picture grows over the same run on a 16^2 one by no more than the
// figure the size check counts for its options, and not by much less (a
// figure far too high refuses pictures that fit).
TEST(HugePictures, TheSizeCheckCountsWhatEachKindOfRunHolds) {
  TempDir folder;
  const int side = 2048;
  const long long cells = static_cast<long long>(side) * side;
  writeBytes(folder.file("big.png"), pngPicture(side, side, 8, 0, randomSamples(cells, 255, 11)));
  // The tiny run measures what the program holds whatever the picture's size, its code and
  // libraries for instance; subtracting it leaves what grows with the cells.
  writeBytes(folder.file("tiny.png"), pngPicture(16, 16, 8, 0, randomSamples(256, 255, 12)));
  const std::vector<std::vector<std::string>> runs = {
      {"--save", "magnitude=o.png"},
      {"--lowpass", "8", "--save", "filtered=o.png"},
      {"--save", "mask=o.png"},
      {"--window", "hann", "--save", "magnitude=o.png"},
      {"--periodic-smooth", "--save", "smooth=o.png", "--save", "difference=o2.png", "--save",
       "weighted=o3.png", "--profile", "p.csv"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    std::string text;
    for (const std::string& a : arguments) text += a + " ";
    EXPLORER_OPTIONS options;
    std::string culprit;
    // The options are parsed here without an input file, so the figure comes from the same
    // function the program's options are made for, and not from a copy of its numbers.
    ASSERT_TRUE(parseOptions(arguments, options, culprit)) << culprit;
    const long long figure = explorerBytesPerCell(options) * cells;
    std::vector<std::string> big = arguments, tiny = arguments;
    big.push_back("big.png");
    tiny.push_back("tiny.png");
    const RUN_RESULT small = explorer(tiny, folder.path());
    const RUN_RESULT large = explorer(big, folder.path());
    ASSERT_TRUE(small.exited && small.status == 0) << text << describe(small);
    ASSERT_TRUE(large.exited && large.status == 0) << text << describe(large);
    // what does not grow with the cells but only shows with a big picture:
    // the PNG writer's bands in flight on every core
    const long long fixed = 64LL << 20;
    // The peaks are in kilobytes, the figure in bytes.
    const long long grown = (large.peakResidentKb - small.peakResidentKb) * 1024LL;
    // Over 2048 * 2048 = 4,194,304 cells the fixed 64 MiB amount to 16 bytes a cell. A run that
    // holds more than its figure by less than that still passes.
    EXPECT_LE(grown, figure + fixed) << text << ": " << grown / cells << " bytes a cell";
    // The lower bound has no allowance: a figure of 40 bytes a cell would need a measured growth
    // of at least 28.
    EXPECT_GE(grown, figure * 7 / 10) << text << ": " << grown / cells << " bytes a cell";
    // Printed on success too, so the measured and the counted bytes can be compared when a figure
    // is to be adjusted.
    std::printf("%s: %lld bytes a cell, counted %lld\n", text.c_str(), grown / cells,
                figure / cells);
  }
}

// ---- failed writes ----

TEST(FailedSaves, StatusOneNamingTheFileAndNoOtherRequestWritten) {
  TempDir folder;
  writeBytes(folder.file("in.png"), pngPicture(4, 3, 8, 0, randomSamples(12, 255, 3)));
  // The save that can succeed comes first, so a program that wrote its files one by one would have
  // left good.png behind when the second failed.
  const RUN_RESULT run =
      explorer({"--save", "picture=good.png", "--save", "magnitude=no/such/folder/m.png", "in.png"},
               folder.path());
  EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
  EXPECT_NE(run.all().find("no/such/folder/m.png"), std::string::npos) << describe(run);
  // all or nothing: the first file is not left behind either
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.png"}) << describe(run);
}

TEST(FailedSaves, MaskFilesThatCannotServeEndWithStatusOneNamingThem) {
  TempDir folder;
  writeBytes(folder.file("in.png"), pngPicture(4, 3, 8, 0, randomSamples(12, 255, 5)));
  // 3 x 4 against the input's 4 x 3: both have 12 cells, so a check of the cell count alone would
  // accept this mask.
  writeBytes(folder.file("small.png"), pngPicture(3, 4, 8, 0, randomSamples(12, 255, 6)));
  writeBytes(folder.file("text.png"), std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'P', 'N'});
  for (const char* mask : {"missing.png", "small.png", "text.png"}) {
    const RUN_RESULT run =
        explorer({"--mask", mask, "--save", "filtered=f.png", "in.png"}, folder.path());
    EXPECT_TRUE(run.exited && run.status == 1) << mask << ": " << describe(run);
    EXPECT_NE(run.all().find(mask), std::string::npos) << describe(run);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.png", "small.png", "text.png"}))
        << mask << ": " << describe(run);
  }
}

TEST(FailedSaves, ProfileThatCannotBeWrittenLeavesTheSavesUnwrittenToo) {
  TempDir folder;
  writeBytes(folder.file("in.png"), pngPicture(4, 3, 8, 0, randomSamples(12, 255, 7)));
  // The view's folder exists and the profile's does not, so m.png is missing afterwards only if
  // the program treats both kinds of output as one set.
  const RUN_RESULT run = explorer(
      {"--save", "magnitude=m.png", "--profile", "no/such/folder/p.csv", "in.png"}, folder.path());
  EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
  EXPECT_NE(run.all().find("no/such/folder/p.csv"), std::string::npos) << describe(run);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.png"}) << describe(run);
}

// A small tmpfs of its own, mounted for the test and unmounted after.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : _path(path) {
    // Mounting needs privileges; without them errno's text is kept so that the test can say why it
    // was skipped.
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0)
      _mounted = true;
    else
      _error = std::strerror(errno);
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount away from the path even while something still uses it, where a
    // plain unmount would fail as busy.
    if (_mounted)
      umount2(_path.c_str(), MNT_DETACH);
  }
  bool mounted() const { return _mounted; }
  const std::string& error() const { return _error; }

 private:
  std::string _path;
  bool _mounted = false;
  std::string _error;
};

TEST(FailedSaves, FullDiskKeepsTheOldFileWhole) {
  TempDir folder;
  const std::string disk = folder.file("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  // Declared after `folder` and so destroyed before it: the disk is unmounted before the folder
  // that holds it goes.
  SmallDisk small(disk);
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a small tmpfs on " << disk << " (" << small.error()
                 << "): the full-disk case needs root and mount rights";
  // the old file, then every byte left taken by a filler
  const BYTES old = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};
  writeBytes(disk + "/view.png", old);
  {
    std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 'x');
    // Flushing after each block makes a full disk show at once, since fwrite alone may leave the
    // block in its buffer and report success. With 4 KB pages the disk has 16, one of them taken
    // by view.png, so the loop ends after a few rounds.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  // a noisy picture, whose PNG needs far more than what is left
  writeBytes(folder.file("in.png"), pngPicture(64, 48, 8, 0, randomSamples(64 * 48, 255, 9)));
  const RUN_RESULT run = explorer({"--save", "magnitude=disk/view.png", "in.png"}, folder.path());
  EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
  EXPECT_NE(run.all().find("disk/view.png"), std::string::npos) << describe(run);
  // A writer that opened the old file for writing would have emptied it before it found the disk
  // full.
  EXPECT_EQ(readBytes(disk + "/view.png"), old);
  // no half-written temporary left beside it
  DIR* dir = opendir(disk.c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.')
      names.push_back(entry->d_name);
  closedir(dir);
  // readdir gives the names in no particular order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "view.png"}));
}

}  // namespace

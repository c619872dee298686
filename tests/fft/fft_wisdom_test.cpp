// FFTW wisdom: fieldviewer-wisdom writes a wisdom file for the sizes asked
// and refuses bad sizes; a transform made in a folder holding that file (or
// a damaged one, which is reported and ignored) is still the naive DFT of
// the grid. Wisdom is imported once per process, so each case transforms in
// a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FIELD_2D.h"
#include "FFTW_WISDOM.h"
#include "FORWARD_PLAN_2D.h"
#include "FIELD_2D_FFT.h"
#include "fft_reference.h"
#include "temp_dir.h"

using testing::ExitedWithCode;

namespace {

int runWisdom(const std::string& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder + "' && '" WISDOM_COMMAND "' " + arguments + " > output.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child: transform a lopsided field in `folder` and end with status 0
// when its real part matches the naive DFT, 1 otherwise.
void transformInFolderAndCheck(const std::string& folder, int xRes, int yRes) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  if (chdir(folder.c_str()) != 0)
    std::exit(2);
  const FIELD_2D field = lopsidedField(xRes, yRes, 5);
  FIELD_2D_FFT transform(field);
  const auto reference = naiveDFT(field);
  const FIELD_2D real = transform.real();
  const FIELD_2D imaginary = transform.imaginary();
  for (int v = 0; v < yRes; v++)
    for (int u = 0; u < xRes; u++) {
      const int x = shiftedPosition(u, xRes);
      const int y = shiftedPosition(v, yRes);
      const std::complex<double> expected = reference[v * xRes + u] / double(xRes * yRes);
      if (std::fabs(real(x, y) - expected.real()) > 1e-5 ||
          std::fabs(imaginary(x, y) - expected.imag()) > 1e-5)
        std::exit(1);
    }
  std::exit(0);
}

// In the child: end with status 0 when the wisdom in `folder` holds a plan
// for the transform's own problem that an estimating planner takes up.
void expectWisdomPlan(const std::string& folder, int xRes, int yRes) {
  if (chdir(folder.c_str()) != 0)
    std::exit(2);
  importWisdomOnce();
  const size_t cells = static_cast<size_t>(xRes) * yRes;
  auto* frequency =
      static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * cells));
  FORWARD_PLAN_2D forward;
  std::exit(forward.make(xRes, yRes, frequency, FFTW_ESTIMATE | FFTW_WISDOM_ONLY) ? 0 : 1);
}

TEST(FftWisdom, CommandWritesWisdomForTheSizesAsked) {
  TempDir folder;
  ASSERT_EQ(runWisdom(folder.path(), "12x10 7x5"), 0) << fileText(folder.path() + "/output.txt");
  const std::string wisdom = fileText(folder.path() + "/fieldviewer.wisdom");
  EXPECT_EQ(wisdom.rfind("(fftw-3", 0), 0u) << wisdom;
  EXPECT_NE(fileText(folder.path() + "/output.txt").find(" Wisdom saved in fieldviewer.wisdom"),
            std::string::npos);

  // running again keeps what the file held and adds to it
  ASSERT_EQ(runWisdom(folder.path(), "9x4"), 0);
  EXPECT_GE(fileText(folder.path() + "/fieldviewer.wisdom").size(), wisdom.size());
}

TEST(FftWisdom, CommandRefusesBadSizes) {
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"", " usage: fieldviewer-wisdom"},    {"12", " Not a picture size: 12"},
      {"12x", " Not a picture size: 12x"},   {"0x5", " Not a picture size: 0x5"},
      {"5x-3", " Not a picture size: 5x-3"}, {"400x400 wide", " Not a picture size: wide"},
  };
  for (const auto& c : cases) {
    TempDir folder;
    EXPECT_EQ(runWisdom(folder.path(), c.arguments), 1) << c.arguments;
    EXPECT_NE(fileText(folder.path() + "/output.txt").find(c.line), std::string::npos)
        << c.arguments;
    EXPECT_FALSE(std::ifstream(folder.path() + "/fieldviewer.wisdom").good()) << c.arguments;
  }
}

TEST(FftWisdom, TransformWithMeasuredWisdomIsStillTheDft) {
  for (const Size size : {Size{12, 10}, Size{7, 5}}) {
    TempDir folder;
    ASSERT_EQ(runWisdom(folder.path(), std::to_string(size.x) + "x" + std::to_string(size.y)), 0);
    EXPECT_EXIT(transformInFolderAndCheck(folder.path(), size.x, size.y), ExitedWithCode(0), "")
        << size.x << "x" << size.y;
    EXPECT_EXIT(expectWisdomPlan(folder.path(), size.x, size.y), ExitedWithCode(0), "")
        << size.x << "x" << size.y;
  }
  // and nothing for a size it was not made for
  TempDir folder;
  ASSERT_EQ(runWisdom(folder.path(), "12x10"), 0);
  EXPECT_EXIT(expectWisdomPlan(folder.path(), 10, 12), ExitedWithCode(1), "");
}

TEST(FftWisdom, CommandTakesTheSizeOfAPicture) {
  TempDir folder;
  FIELD_2D picture(9, 4);
  picture.writePNG(folder.path() + "/bunny.png");
  ASSERT_EQ(runWisdom(folder.path(), "bunny.png"), 0) << fileText(folder.path() + "/output.txt");
  EXPECT_NE(fileText(folder.path() + "/output.txt").find(" Planning 9 x 4..."), std::string::npos);
  EXPECT_EXIT(expectWisdomPlan(folder.path(), 9, 4), ExitedWithCode(0), "");

  // a picture that is missing or no PNG is refused and nothing is written
  std::ofstream(folder.path() + "/text.png") << "not a picture";
  std::remove((folder.path() + "/fieldviewer.wisdom").c_str());
  EXPECT_EQ(runWisdom(folder.path(), "missing.png"), 1);
  EXPECT_NE(fileText(folder.path() + "/output.txt").find(" Cannot open missing.png"),
            std::string::npos);
  EXPECT_EQ(runWisdom(folder.path(), "text.png"), 1);
  EXPECT_NE(fileText(folder.path() + "/output.txt")
                .find("[read_png_file] File text.png is not recognized as a PNG file"),
            std::string::npos);
  EXPECT_FALSE(std::ifstream(folder.path() + "/fieldviewer.wisdom").good());
}

TEST(FftWisdom, DamagedWisdomFileIsReportedAndIgnored) {
  TempDir folder;
  std::ofstream(folder.path() + "/fieldviewer.wisdom") << "(not wisdom at all";
  EXPECT_EXIT(transformInFolderAndCheck(folder.path(), 6, 4), ExitedWithCode(0),
              " Ignoring fieldviewer.wisdom: it is not FFTW wisdom");
}

}  // namespace

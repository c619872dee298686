// The radial power profile against a direct loop over every cell of the
// naive DFT (bins, counts, means, population variances, the empty cases)
// and, at larger sizes, over every cell of the transform; a profiler's kept
// counts against new ones; against the statistics of white noise and of a
// cosine grating; and the CSV text and file it is written as.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "OUTPUT_FILES.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "fft_reference.h"
#include "temp_dir.h"

namespace {

struct REFERENCE_BIN {
  // Each power is kept, not a running sum, so the test can work out mean and variance directly
  // from their definitions.
  std::vector<double> powers;
};

// The signed frequency of DFT element k of n.
int signedOf(int k, int n) {
  return 2 * k <= n ? k : k - n;
}

// The bin of DFT element (k, l) of a w x h spectrum by the definition:
// floor(r N + 0.5), r the radius in cycles per cell, N = max(w, h).
int referenceBin(int k, int l, int w, int h) {
  const int n = std::max(w, h);
  const int u = signedOf(k, w), v = signedOf(l, h);
  const double fu = static_cast<double>(u) / w, fv = static_cast<double>(v) / h;
  return static_cast<int>(std::floor(std::sqrt(fu * fu + fv * fv) * n + 0.5));
}

// Every cell of the full naive DFT put into its bin by the definition.
std::vector<REFERENCE_BIN> referenceBins(const FIELD_2D& f) {
  const int w = f.xRes(), h = f.yRes();
  const std::vector<std::complex<double>> dft = naiveDFT(f);
  std::vector<REFERENCE_BIN> bins;
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      const int b = referenceBin(k, l, w, h);
      if (b >= static_cast<int>(bins.size())) {
        bins.resize(b + 1);
      }
      bins[b].powers.push_back(std::norm(dft[l * w + k]) / (w * h));
    }
  }
  return bins;
}

class RadialProfileTest : public testing::TestWithParam<Size> {};

// Walks the reference bins and the profile side by side. `next` moves on just for occupied bins,
// so a missing, extra or misplaced profile entry breaks the match.
TEST_P(RadialProfileTest, EveryBinMatchesADirectLoopOverTheCells) {
  const int w = GetParam().x, h = GetParam().y;
  FIELD_2D f = lopsidedField(w, h, 13);
  // a grating on top, so some bins are far from uniform
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) += 0.7f * std::cos(2 * M_PI * (2.0 * x / w + 1.0 * y / h));
    }
  }
  const std::vector<REFERENCE_BIN> expected = referenceBins(f);
  REAL_FFT spectrum;
  spectrum.forward(f);
  const std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
  const int n = std::max(w, h);
  size_t next = 0;
  for (int b = 0; b < static_cast<int>(expected.size()); b++) {
    const std::vector<double>& powers = expected[b].powers;
    if (powers.empty()) {
      continue;
    }
    // Fatal, because the next line would otherwise read past the end of the profile.
    ASSERT_LT(next, profile.size()) << "bin " << b << " missing";
    const PROFILE_BIN& got = profile[next++];
    ASSERT_EQ(got.bin, b);
    EXPECT_EQ(got.cells, static_cast<long long>(powers.size())) << b;
    EXPECT_DOUBLE_EQ(got.radius, static_cast<double>(b) / n) << b;
    if (b == 0) {
      EXPECT_TRUE(std::isinf(got.period) && got.period > 0);
    } else {
      EXPECT_DOUBLE_EQ(got.period, static_cast<double>(n) / b) << b;
    }
    double mean = 0;
    for (double p : powers) {
      mean += p / powers.size();
    }
    double variance = 0;
    for (double p : powers) {
      variance += (p - mean) * (p - mean) / powers.size();
    }
    EXPECT_NEAR(got.meanPower, mean, 1e-9 * std::max(mean, 1e-12)) << b;
    // Anisotropy needs at least two cells, a nonzero mean and a spread above rounding. A bin
    // holding just a conjugate pair has two equal powers, so its variance is nothing but rounding
    // and no value is expected.
    const bool present = powers.size() > 1 && mean != 0 && variance > 1e-6 * mean * mean;
    ASSERT_EQ(got.hasAnisotropy, present) << b << " var/mean^2 " << variance / (mean * mean);
    if (present) {
      EXPECT_NEAR(got.anisotropyDb, 10 * std::log10(variance / (mean * mean)), 1e-6) << b;
    } else {
      EXPECT_TRUE(std::isnan(got.anisotropyDb)) << b;
    }
  }
  EXPECT_EQ(next, profile.size()) << "bins beyond the reference's";
}

// Besides ordinary sizes these include single rows and columns, a single cell, and a narrow field
// whose frequency steps differ strongly between the two axes.
INSTANTIATE_TEST_SUITE_P(Sizes, RadialProfileTest,
                         testing::Values(Size{7, 5}, Size{6, 9}, Size{8, 8}, Size{1, 6}, Size{5, 1},
                                         Size{1, 1}, Size{4, 15}, Size{48, 34}),
                         sizeName);

// Larger lopsided sizes, too slow for the naive DFT: every cell of the full
// spectrum (the stored half and the conjugates at() gives) put into its bin
// by the definition, summed one cell at a time in long double.
class RadialProfileOfSpectrumTest : public testing::TestWithParam<Size> {};

TEST_P(RadialProfileOfSpectrumTest, EveryBinMatchesASerialLoopOverTheFullSpectrum) {
  const int w = GetParam().x, h = GetParam().y;
  REAL_FFT spectrum;
  spectrum.forward(lopsidedField(w, h, 31));
  std::vector<long long> cells;
  std::vector<long double> sum, squares;
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      const int b = referenceBin(k, l, w, h);
      // the bin the profile plot marks for the cell under the pointer
      ASSERT_EQ(profileBinOf(signedOf(k, w), signedOf(l, h), w, h), b) << k << "," << l;
      if (b >= static_cast<int>(cells.size())) {
        cells.resize(b + 1, 0);
        sum.resize(b + 1, 0);
        squares.resize(b + 1, 0);
      }
      const long double power = std::norm(spectrum.at(k, l)) / (static_cast<double>(w) * h);
      cells[b]++;
      sum[b] += power;
      squares[b] += power * power;
    }
  }
  const std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
  size_t next = 0;
  for (int b = 0; b < static_cast<int>(cells.size()); b++) {
    if (cells[b] == 0) {
      continue;
    }
    ASSERT_LT(next, profile.size()) << "bin " << b << " missing";
    const PROFILE_BIN& got = profile[next++];
    ASSERT_EQ(got.bin, b);
    EXPECT_EQ(got.cells, cells[b]) << b;
    const long double mean = sum[b] / cells[b];
    EXPECT_NEAR(got.meanPower, static_cast<double>(mean), 1e-12 * static_cast<double>(mean)) << b;
    const double variance = static_cast<double>(squares[b] / cells[b] - mean * mean);
    const double meanSquared = static_cast<double>(mean * mean);
    const bool present = cells[b] > 1 && mean != 0 && variance > 1e-6 * meanSquared;
    ASSERT_EQ(got.hasAnisotropy, present) << b << " var/mean^2 " << variance / meanSquared;
    if (present) {
      EXPECT_NEAR(got.anisotropyDb, 10 * std::log10(variance / meanSquared), 1e-6) << b;
    }
  }
  EXPECT_EQ(next, profile.size()) << "bins beyond the reference's";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RadialProfileOfSpectrumTest,
                         testing::Values(Size{7, 5}, Size{64, 33}, Size{33, 64}, Size{300, 1001},
                                         Size{1001, 300}, Size{2, 97}, Size{250, 3}),
                         sizeName);

bool sameBins(const std::vector<PROFILE_BIN>& a, const std::vector<PROFILE_BIN>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); i++) {
    const bool sameAnisotropy =
        a[i].hasAnisotropy ? a[i].anisotropyDb == b[i].anisotropyDb : std::isnan(b[i].anisotropyDb);
    if (a[i].bin != b[i].bin || a[i].cells != b[i].cells || a[i].radius != b[i].radius ||
        a[i].period != b[i].period || a[i].meanPower != b[i].meanPower ||
        a[i].hasAnisotropy != b[i].hasAnisotropy || !sameAnisotropy) {
      return false;
    }
  }
  return true;
}

// A profiler keeps the cells of every bin while the size stays: what it
// gives with them kept, and after sizes that differ in one side only, is
// what a new profiler counting them gives, to the last bit.
TEST(RadialProfiler, KeptCountsGiveTheSameBinsAsNewOnesAcrossSizeChanges) {
  const std::vector<Size> sizes = {{64, 33}, {64, 33}, {64, 34}, {65, 34}, {64, 33}, {33, 64}};
  RADIAL_PROFILER profiler;
  unsigned seed = 3;
  for (const Size& size : sizes) {
    REAL_FFT spectrum;
    spectrum.forward(lopsidedField(size.x, size.y, seed++));
    const std::vector<PROFILE_BIN> fresh = radialProfile(spectrum);
    EXPECT_TRUE(sameBins(profiler.profile(spectrum), fresh)) << size.x << "x" << size.y;
    EXPECT_TRUE(sameBins(profiler.profile(spectrum), fresh)) << size.x << "x" << size.y;
  }
}

TEST(RadialProfile, WhiteNoiseHasItsVarianceInEveryBinAndNoAnisotropy) {
  const int w = 1024, h = 768;
  const double sigma = 0.3;
  // The seed is fixed, but the standard leaves the algorithm of normal_distribution open, so the
  // samples may differ between libraries; the tolerances below are statistical for that reason.
  std::mt19937 generator(20251222u);
  std::normal_distribution<double> normal(0.5, sigma);
  FIELD_2D f(w, h);
  for (int i = 0; i < w * h; i++) {
    f[i] = static_cast<float>(normal(generator));
  }
  REAL_FFT spectrum;
  spectrum.forward(f);
  const std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
  ASSERT_GT(profile.size(), 500u);
  const double variance = sigma * sigma;
  // Groups of neighbouring bins of at least 20000 cells: |G|^2 / WH of
  // noise spreads as widely as its mean, over cells.size() / 2 independent
  // pairs, so a group's mean is within 1 % (one standard deviation) of
  // sigma^2; 5 % is five of them.
  double groupSum = 0, totalSum = 0;
  long long groupCells = 0, totalCells = 0;
  int groups = 0;
  double anisotropySum = 0, worstAnisotropy = 0;
  int anisotropyBins = 0;
  for (const PROFILE_BIN& bin : profile) {
    // Bin 0 carries the mean of 0.5, not the noise.
    if (bin.bin == 0) {
      continue;
    }
    // Multiplying by the cell count turns the bin's mean back into a sum, so large and small bins
    // are weighted correctly.
    groupSum += bin.meanPower * bin.cells;
    groupCells += bin.cells;
    totalSum += bin.meanPower * bin.cells;
    totalCells += bin.cells;
    // A last group that stays below 20000 cells gets no check of its own, but it still counts in
    // the totals.
    if (groupCells >= 20000) {
      EXPECT_NEAR(groupSum / groupCells / variance, 1.0, 0.05) << "bins up to " << bin.bin;
      groups++;
      groupSum = 0;
      groupCells = 0;
    }
    // Small bins estimate the spread too roughly for the 3 dB limit below.
    if (bin.cells >= 1000) {
      ASSERT_TRUE(bin.hasAnisotropy) << bin.bin;
      anisotropySum += bin.anisotropyDb;
      worstAnisotropy = std::max(worstAnisotropy, std::fabs(bin.anisotropyDb));
      anisotropyBins++;
    }
  }
  // Guards against a loop that closed hardly any groups and so checked next to nothing.
  EXPECT_GT(groups, 20);
  // About 393000 independent pairs give a standard deviation near 0.16 %, so 1 % is about six of
  // them.
  EXPECT_NEAR(totalSum / totalCells / variance, 1.0, 0.01);
  // var / mean^2 of an exponential spread is 1: 0 dB; one bin of 1000
  // cells estimates it within about 0.6 dB (one standard deviation)
  ASSERT_GT(anisotropyBins, 100);
  EXPECT_NEAR(anisotropySum / anisotropyBins, 0.0, 0.2);
  EXPECT_LT(worstAnisotropy, 3.0);
  std::printf(
      "white noise: mean power past bin 0 %.4f sigma^2, mean anisotropy %.3f dB, worst %.2f dB\n",
      totalSum / totalCells / variance, anisotropySum / anisotropyBins, worstAnisotropy);
}

TEST(RadialProfile, CosineGratingPutsItsPeakInItsBinAndMakesItAnisotropic) {
  const int w = 48, h = 40;
  const int a = 5, c = 3;  // cycles across and down
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) =
          0.5f + 0.4f * std::cos(2 * M_PI *
                                 (static_cast<double>(a) * x / w + static_cast<double>(c) * y / h));
    }
  }
  REAL_FFT spectrum;
  spectrum.forward(f);
  const std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
  const double radius = std::hypot(static_cast<double>(a) / w, static_cast<double>(c) / h);
  // 48 is the longer side. The radius is about 0.1284, which gives 6.16 and so bin 6.
  const int expectedBin = static_cast<int>(std::floor(radius * 48 + 0.5));
  const PROFILE_BIN* peak = nullptr;
  for (const PROFILE_BIN& bin : profile) {
    // Bin 0 has to be left out: the mean of 0.5 gives it a power of 0.25 W H, more than the 0.04 W
    // H of a grating cell.
    if (bin.bin > 0 && (peak == nullptr || bin.meanPower > peak->meanPower)) {
      peak = &bin;
    }
  }
  ASSERT_NE(peak, nullptr);
  EXPECT_EQ(peak->bin, expectedBin);
  // the two cells (a, c) and (-a, -c), |F| = 0.2 W H each, among the bin's cells
  const double cellPower = 0.2 * 0.2 * w * h;
  // Each of the two cells has a power of 0.04 * 48 * 40 = 76.8, and the mean spreads their sum
  // over the cells of the bin.
  EXPECT_NEAR(peak->meanPower, 2 * cellPower / peak->cells, 1e-6 * cellPower);  // float cells
  // two equal values among n, the rest 0: var / mean^2 = n / 2 - 1
  ASSERT_GT(peak->cells, 4);
  ASSERT_TRUE(peak->hasAnisotropy);
  EXPECT_NEAR(peak->anisotropyDb, 10 * std::log10(peak->cells / 2.0 - 1), 1e-6);
  EXPECT_GT(peak->anisotropyDb, 5);
  // elsewhere only the rounding of the float cells, near 1e-15 of the peak
  for (const PROFILE_BIN& bin : profile) {
    if (bin.bin > 0 && bin.bin != expectedBin) {
      EXPECT_LT(bin.meanPower, 1e-10 * peak->meanPower) << bin.bin;
    }
  }
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) {
    fields.push_back(field);
  }
  // getline reports no field after a trailing comma, so "1,2," would yield two fields. The empty
  // one is added here, because the anisotropy column comes last and may be empty.
  if (!line.empty() && line.back() == ',') {
    fields.push_back("");
  }
  return fields;
}

// Accepts plain digits only, so a count printed as 1.2e+10 or with a sign is refused.
bool isInteger(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Significant digits written in a %g-style number.
int significantDigits(const std::string& s) {
  std::string mantissa = s.substr(0, s.find_first_of("eE"));
  std::string digits;
  for (char ch : mantissa) {
    if (ch >= '0' && ch <= '9') {
      digits += ch;
    }
  }
  // Leading zeros don't count but trailing ones do: 0.00123 has 3 digits and 1.50 has 3. A plain
  // zero has none.
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : static_cast<int>(digits.size() - first);
}

TEST(RadialProfileCsv, HeaderIntegersDigitsInfinityAndEmptyFields) {
  std::vector<PROFILE_BIN> bins(3);
  bins[0].bin = 0;
  bins[0].radius = 0;
  bins[0].period = std::numeric_limits<double>::infinity();
  bins[0].cells = 1;
  bins[0].meanPower = 1234.5678901234;
  bins[0].hasAnisotropy = false;
  bins[0].anisotropyDb = NAN;
  bins[1].bin = 1;
  bins[1].radius = 1.0 / 3;
  bins[1].period = 3;
  // Too large for 32 bits and longer than the six digits %g prints by default, so a wrong type or
  // format would show.
  bins[1].cells = 12345678901LL;
  // So small that a fixed number of decimals would print it as zero.
  bins[1].meanPower = 2.0 / 7 * 1e-17;
  bins[1].hasAnisotropy = true;
  bins[1].anisotropyDb = -1.0 / 7;
  bins[2].bin = 725;
  bins[2].radius = 725.0 / 1024;
  bins[2].period = 1024.0 / 725;
  bins[2].cells = 4;
  bins[2].meanPower = 0;
  bins[2].hasAnisotropy = false;
  bins[2].anisotropyDb = NAN;
  const std::string text = profileCsv(bins);
  std::istringstream in(text);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "bin,radius,period,cells,mean_power,anisotropy_db");
  for (const PROFILE_BIN& bin : bins) {
    ASSERT_TRUE(std::getline(in, line));
    const std::vector<std::string> fields = splitFields(line);
    ASSERT_EQ(fields.size(), 6u) << line;
    EXPECT_TRUE(isInteger(fields[0])) << line;
    EXPECT_EQ(std::stoll(fields[0]), bin.bin);
    EXPECT_TRUE(isInteger(fields[3])) << line;
    EXPECT_EQ(std::stoll(fields[3]), bin.cells);
    auto expectNumber = [&](const std::string& field, double value) {
      // The tolerance is relative, so a value of 0 has to read back as exactly 0.
      EXPECT_NEAR(std::strtod(field.c_str(), nullptr), value, 1e-10 * std::fabs(value)) << line;
      // a value with more digits than 9 shows at least 9 of them
      char nine[64];
      std::snprintf(nine, sizeof nine, "%.9g", value);
      // Short values such as 3 make no demand on the digits, while 1/3 fills all nine here and so
      // must show at least nine in the file.
      if (significantDigits(nine) == 9) {
        EXPECT_GE(significantDigits(field), 9) << line;
      }
    };
    expectNumber(fields[1], bin.radius);
    if (std::isinf(bin.period)) {
      EXPECT_EQ(fields[2], "inf");
    } else {
      expectNumber(fields[2], bin.period);
    }
    expectNumber(fields[4], bin.meanPower);
    if (bin.hasAnisotropy) {
      expectNumber(fields[5], bin.anisotropyDb);
    } else {
      EXPECT_EQ(fields[5], "") << line;
    }
  }
  EXPECT_FALSE(std::getline(in, line)) << "extra line " << line;
  // Checked on the text itself, since getline returns the last line the same way with or without
  // its newline.
  EXPECT_EQ(text.back(), '\n');
}

TEST(RadialProfileCsv, FileIsWrittenWholeOrNotAtAll) {
  TempDir dir;
  REAL_FFT spectrum;
  spectrum.forward(lopsidedField(9, 6, 2));
  const std::vector<PROFILE_BIN> bins = radialProfile(spectrum);
  const std::string text = profileCsv(bins);
  // The writer refers to `bins` by reference, so `bins` must outlive the batches that use it.
  const FILE_WRITER writer = [&](FILE* file, std::string& reason) {
    return writeProfileCsv(file, bins, reason);
  };
  const std::string path = dir.file("profile.csv");
  {
    // The inner scope closes the stream, so the old contents are on disk before the batch replaces
    // them.
    std::ofstream old(path);
    old << "old contents\n";
  }
  std::string message;
  {
    // The batch is destroyed before the file and the folder are examined, so whatever it does at
    // its end is included in the checks.
    OUTPUT_BATCH batch;
    ASSERT_TRUE(batch.add(path, writer, message) && batch.commit(message)) << message;
  }
  std::ifstream in(path);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), text);
  // Nothing but the target may remain, so a temporary file left by the commit would fail here.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"profile.csv"});

  const std::string nowhere = dir.file("missing/profile.csv");
  {
    OUTPUT_BATCH batch;
    // The failure has to come from add() already, before any commit, with the path in its message.
    EXPECT_FALSE(batch.add(nowhere, writer, message));
  }
  EXPECT_NE(message.find(nowhere), std::string::npos) << message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"profile.csv"});
}

}  // namespace

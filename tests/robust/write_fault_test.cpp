// Fault injection for every writer: each is aimed at /dev/full (a disk that
// is full, for root too) and at a path in a folder that does not exist. The
// field writers must print their failure as the last thing and exit with
// status 1; writeMovie must report the file and the reason instead of
// " done." and return with its frames kept. A small field fails only when the
// file is closed, a large one already inside the library's writes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <random>

#include "FIELD_2D.h"
#include "QUICKTIME_MOVIE.h"
#include "robust_support.h"

namespace {

enum class TARGET { FULL_DISK, MISSING_FOLDER };
enum class SIZE { SMALL, LARGE };

struct WRITE_FAULT {
  const char* name;
  TARGET target;
  SIZE size;
  std::function<void(FIELD_2D&, const std::string&)> write;
  const char* progress;  // printed before the work starts; "@" is the path
  // The failure as a regex: "@" is the path, "#" a source line number.
  const char* failure;
};

void PrintTo(const WRITE_FAULT& row, std::ostream* out) {
  *out << row.name;
}

std::string substituted(const std::string& text, const std::string& path, bool regex) {
  std::string out;
  for (char c : text) {
    if (c == '@')
      out += regex ? literal(path) : path;
    else if (c == '#' && regex)
      out += "[0-9]+";
    else
      out += regex ? literal(std::string(1, c)) : std::string(1, c);
  }
  return out;
}

const auto writePng = [](FIELD_2D& f, const std::string& p) { f.writePNG(p); };
const auto writeJpg = [](FIELD_2D& f, const std::string& p) { f.writeJPG(p); };
const auto writeRaw = [](FIELD_2D& f, const std::string& p) { f.write(p); };
const auto writePpm = [](FIELD_2D& f, const std::string& p) { f.writePPM(p); };
const auto writeText = [](FIELD_2D& f, const std::string& p) { f.writeMatlab(p, "A"); };

const char* pngProgress = " Writing out PNG file @\n";
const char* jpgProgress = " Writing out JPG file @\n";

const WRITE_FAULT writeFaults[] = {
    {"writePNG_missing_folder", TARGET::MISSING_FOLDER, SIZE::SMALL, writePng, pngProgress,
     "[write_png_file] File @ could not be opened for writing\n"},
    {"writePNG_full_disk_at_close", TARGET::FULL_DISK, SIZE::SMALL, writePng, pngProgress,
     "[write_png_file] File @ could not be written\n"},
    {"writePNG_full_disk_in_rows", TARGET::FULL_DISK, SIZE::LARGE, writePng, pngProgress,
     "[write_png_file] Error during writing bytes\n"},
    {"writeJPG_missing_folder", TARGET::MISSING_FOLDER, SIZE::SMALL, writeJpg, jpgProgress,
     "FIELD_2D writeJPG # : \n Could not open file: @\n"},
    {"writeJPG_full_disk_at_close", TARGET::FULL_DISK, SIZE::SMALL, writeJpg, jpgProgress,
     "FIELD_2D writeJPG # : \n Could not write file: @\n"},
    {"writeJPG_full_disk_in_rows", TARGET::FULL_DISK, SIZE::LARGE, writeJpg, jpgProgress,
     "FIELD_2D writeJPG # : \n Could not write file: @\n"},
    {"write_missing_folder", TARGET::MISSING_FOLDER, SIZE::SMALL, writeRaw, "",
     "FIELD_2D write # : \n FIELD_2D write failed! \n Could not open file @\n"},
    {"write_full_disk_at_close", TARGET::FULL_DISK, SIZE::SMALL, writeRaw, "",
     "FIELD_2D write # : \n FIELD_2D write failed! \n Could not write file @\n"},
    {"write_full_disk_in_cells", TARGET::FULL_DISK, SIZE::LARGE, writeRaw, "",
     "FIELD_2D write # : \n FIELD_2D write failed! \n Could not write file @\n"},
    {"writePPM_missing_folder", TARGET::MISSING_FOLDER, SIZE::SMALL, writePpm, "",
     "FIELD_2D writePPM # : \n FIELD_2D writePPM failed! \n Could not open file @\n"},
    {"writePPM_full_disk_at_close", TARGET::FULL_DISK, SIZE::SMALL, writePpm, "",
     "FIELD_2D writePPM # : \n FIELD_2D writePPM failed! \n Could not write file @\n"},
    {"writePPM_full_disk_in_pixels", TARGET::FULL_DISK, SIZE::LARGE, writePpm, "",
     "FIELD_2D writePPM # : \n FIELD_2D writePPM failed! \n Could not write file @\n"},
    {"writeMatlab_missing_folder", TARGET::MISSING_FOLDER, SIZE::SMALL, writeText, "",
     "FIELD_2D writeMatlab # : \n FIELD_2D writeMatlab failed! \n Could not open file @\n"},
    {"writeMatlab_full_disk_at_close", TARGET::FULL_DISK, SIZE::SMALL, writeText, "",
     "FIELD_2D writeMatlab # : \n FIELD_2D writeMatlab failed! \n Could not write file @\n"},
    {"writeMatlab_full_disk_in_rows", TARGET::FULL_DISK, SIZE::LARGE, writeText, "",
     "FIELD_2D writeMatlab # : \n FIELD_2D writeMatlab failed! \n Could not write file @\n"},
};

// Small: 3 x 2, well inside one stdio buffer whatever the format. Large:
// 300 x 200 of noise, which no format squeezes into one buffer.
FIELD_2D fieldOf(SIZE size) {
  const int width = size == SIZE::SMALL ? 3 : 300;
  const int height = size == SIZE::SMALL ? 2 : 200;
  FIELD_2D field(width, height);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < field.totalCells(); i++) field[i] = unit(random);
  return field;
}

class WriteFaultTest : public testing::TestWithParam<WRITE_FAULT> {};

TEST_P(WriteFaultTest, ReportedWithStatus1) {
  const WRITE_FAULT& row = GetParam();
  TempDir scratch;
  const std::string path =
      row.target == TARGET::FULL_DISK ? "/dev/full" : scratch.file("no such folder/out.file");
  FIELD_2D field = fieldOf(row.size);
  // Only the library's own error lines may come between progress and failure.
  const std::string pattern = "^" + substituted(row.progress, path, true) +
                              "(libpng error: [^\n]*\n|Output file write error[^\n]*\n)*" +
                              substituted(row.failure, path, true) + "$";
  EXPECT_EXIT(
      {
        stdoutToStderr();
        row.write(field, path);
      },
      testing::ExitedWithCode(1), pattern);
}

INSTANTIATE_TEST_SUITE_P(FieldWriters, WriteFaultTest, testing::ValuesIn(writeFaults),
                         [](const testing::TestParamInfo<WRITE_FAULT>& info) {
                           return std::string(info.param.name);
                         });

struct MOVIE_FAULT {
  const char* name;
  TARGET target;
  int frames;  // 160 x 120 noise frames; several overflow the stream's buffer
};

void PrintTo(const MOVIE_FAULT& row, std::ostream* out) {
  *out << row.name;
}

class MovieWriteFaultTest : public testing::TestWithParam<MOVIE_FAULT> {};

TEST_P(MovieWriteFaultTest, ReportedAndFramesKept) {
  const MOVIE_FAULT& row = GetParam();
  TempDir scratch;
  const std::string path =
      row.target == TARGET::FULL_DISK ? "/dev/full" : scratch.file("no such folder/movie.mov");
  const int width = 160;
  const int height = 120;
  QUICKTIME_MOVIE movie;
  std::mt19937 random(5);
  BYTES frame(3 * width * height);
  for (int k = 0; k < row.frames; k++) {
    for (unsigned char& byte : frame) byte = static_cast<unsigned char>(random());
    testing::internal::CaptureStdout();
    const bool added = movie.addFrame(frame.data(), width, height, 3 * width);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(added);
  }

  testing::internal::CaptureStdout();
  movie.writeMovie(path.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();

  const std::string opening = " Writing movie " + path + "...";
  ASSERT_EQ(printed.compare(0, opening.size(), opening), 0) << printed;
  const std::string report = printed.substr(opening.size());
  EXPECT_EQ(report.find("done."), std::string::npos) << printed;
  EXPECT_NE(report.find(path), std::string::npos) << "the report names the file: " << printed;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << printed;
  EXPECT_EQ(report.back(), '\n') << printed;
  EXPECT_EQ(movie.frameCount(), row.frames);
}

INSTANTIATE_TEST_SUITE_P(Movie, MovieWriteFaultTest,
                         testing::Values(MOVIE_FAULT{"full_disk_no_frames", TARGET::FULL_DISK, 0},
                                         MOVIE_FAULT{"full_disk_frames", TARGET::FULL_DISK, 12},
                                         MOVIE_FAULT{"missing_folder", TARGET::MISSING_FOLDER, 2}),
                         [](const testing::TestParamInfo<MOVIE_FAULT>& info) {
                           return std::string(info.param.name);
                         });

// A raw file may hold a field without columns but with 2^31 - 1 rows: no
// cells, so it reads. Writing it as a PNG must fail on the header as any
// empty picture does, not build a row table for every row (16 GB). The
// address space is capped so that such a table fails fast rather than fill
// the machine (not under AddressSanitizer, which reserves terabytes).
void capAddressSpace() {
#ifndef __SANITIZE_ADDRESS__
  const rlim_t cap = rlim_t(2) << 30;
  const rlimit limit = {cap, cap};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

TEST(WriteAfterHostileRead, FieldWithoutColumnsButEveryRow) {
  TempDir scratch;
  const std::string raw = scratch.file("tall.field");
  writeBytes(raw, rawFieldFile(0, INT_MAX, {}));
  const std::string png = scratch.file("tall.png");
  EXPECT_EXIT(
      {
        stdoutToStderr();
        capAddressSpace();
        FIELD_2D field;
        field.read(raw);
        if (field.xRes() == 0 && field.yRes() == INT_MAX)
          field.writePNG(png);
      },
      testing::ExitedWithCode(1),
      "^" + literal(" Writing out PNG file " + png + "\n") + "(libpng (error|warning): [^\n]*\n)*" +
          literal("[write_png_file] Error during writing header\n") + "$");
}

}  // namespace

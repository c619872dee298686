// FIELD_2D's raw file, PPM export and text matrix: exact bytes, round trips,
// the refusal of malformed raw files (field left as it was) and the failure
// reports of every file operation that cannot open or write its file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "FIELD_2D.h"
#include "test_support.h"

using testing::ExitedWithCode;

namespace {

// Width goes first, then height, both in the machine's own byte order. Negative numbers pass
// through unchanged, which the malformed cases rely on.
std::vector<unsigned char> rawHeader(int32_t width, int32_t height) {
  std::vector<unsigned char> bytes(8);
  std::memcpy(bytes.data(), &width, 4);
  std::memcpy(bytes.data() + 4, &height, 4);
  return bytes;
}

// The old size is taken before the resize because that is where the new values start, and the data
// pointer after it because a resize can move the buffer. Five values after an 8-byte header give
// 48 bytes.
void appendDoubles(std::vector<unsigned char>& bytes, const std::vector<double>& values) {
  const size_t at = bytes.size();
  bytes.resize(at + 8 * values.size());
  std::memcpy(bytes.data() + at, values.data(), 8 * values.size());
}

// Building the string from iterators keeps zero bytes, so binary content can be compared whole; a
// C-string constructor would stop at the first one.
std::string text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The size is 8 bytes of header plus 6 cells of 8 bytes as doubles, 56 in all. A float widened to
// double and narrowed again loses nothing, so the bits must survive even for the denormal and the
// 1/3.
TEST(FieldRawFile, ThreeByTwoIs56BytesAndRoundTripsBitExact) {
  TempDir dir;
  const float denormal = std::numeric_limits<float>::denorm_min();
  FIELD_2D field = fieldFromRows({{0.1f, -0.0f, 1e30f}, {denormal, -7.25f, 1.0f / 3.0f}});
  field.write(dir.file("f.raw"));

  const std::vector<unsigned char> bytes = readBytes(dir.file("f.raw"));
  ASSERT_EQ(bytes.size(), 56u);
  // Both sizes are expected with their lowest byte first, so this check holds on a little-endian
  // machine.
  const std::vector<unsigned char> header = {3, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8), header);
  for (int i = 0; i < 6; i++) {
    double stored;
    // The double is copied out rather than read through a cast pointer, since the byte buffer
    // promises no double alignment or type.
    std::memcpy(&stored, bytes.data() + 8 + 8 * i, 8);
    EXPECT_EQ(stored, static_cast<double>(field[i])) << "cell " << i;
  }

  FIELD_2D back;
  back.read(dir.file("f.raw"));
  ASSERT_EQ(back.xRes(), 3);
  ASSERT_EQ(back.yRes(), 2);
  // This compares bits, not values: with == a negative zero that came back as plain zero would
  // pass unnoticed.
  EXPECT_EQ(std::memcmp(back.data(), field.data(), 6 * sizeof(float)), 0);

  // Reading into a much larger field must shrink it; the cell count has to drop from 160000 to 6,
  // not just the two resolutions.
  FIELD_2D big(400, 400);
  big.read(dir.file("f.raw"));
  EXPECT_EQ(big.xRes(), 3);
  EXPECT_EQ(big.yRes(), 2);
  EXPECT_EQ(big.totalCells(), 6);
}

// With width 0 there are no cells, so the file is the bare 8-byte header. The height of 5 must
// still come back, and the 2 x 2 target must lose its four cells.
TEST(FieldRawFile, EmptyFieldRoundTrips) {
  TempDir dir;
  FIELD_2D(0, 5).write(dir.file("e.raw"));
  EXPECT_EQ(readBytes(dir.file("e.raw")).size(), 8u);
  FIELD_2D back(2, 2);
  back.read(dir.file("e.raw"));
  EXPECT_EQ(back.xRes(), 0);
  EXPECT_EQ(back.yRes(), 5);
  EXPECT_EQ(back.totalCells(), 0);
}

// Malformed raw files: tryRead refuses them and leaves the field as it was;
// read prints the same report and exits with status 1.
struct BadRaw {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // The complete file content, header included; an empty vector stands for an empty file.
  std::vector<unsigned char> bytes;
  // A regex fragment, not plain text: one test searches for it in the message, the other appends
  // it to a longer pattern.
  const char* reason;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing case
// would be shown as a dump of raw object bytes.
void PrintTo(const BadRaw& bad, std::ostream* out) {
  *out << bad.name;
}

class FieldRawRefusal : public testing::TestWithParam<BadRaw> {};

TEST_P(FieldRawRefusal, TryReadLeavesFieldUntouched) {
  const BadRaw& bad = GetParam();
  // fmemopen wants a writable buffer and the parameter is const, hence the copy, which has to
  // outlive the stream opened on it.
  std::vector<unsigned char> bytes = bad.bytes;
  // fmemopen may refuse a buffer of size zero, so the empty case uses an empty temporary file
  // instead.
  FILE* file = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  FIELD_2D field = fieldFromRows({{1, 2}, {3, 4}, {5, 6}});
  std::string message;
  EXPECT_FALSE(field.tryRead(file, message));
  std::fclose(file);
  EXPECT_EQ(field.xRes(), 2);
  EXPECT_EQ(field.yRes(), 3);
  for (int i = 0; i < 6; i++) EXPECT_EQ(field[i], i + 1.0f);
  EXPECT_TRUE(testing::internal::RE::PartialMatch(message, bad.reason)) << message;
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(message.rfind("FIELD_2D read ", 0), 0u) << message;
}

TEST_P(FieldRawRefusal, ReadExitsWithStatusOne) {
  const BadRaw& bad = GetParam();
  TempDir dir;
  writeBytes(dir.file("bad.raw"), bad.bytes);
  FIELD_2D field(2, 2);
  // The statement runs in a child process whose stderr is matched against the regex, so output has
  // to be redirected before read is called. The number in the first line is left open.
  EXPECT_EXIT(
      {
        stdoutToStderr();
        field.read(dir.file("bad.raw"));
      },
      ExitedWithCode(1),
      std::string("^FIELD_2D read [0-9]+ : \n FIELD_2D read failed! \n.*") + bad.reason);
}

// The cases cover the header's length, its signs, the cell count and the data length. The last
// one, 46340 x 46340, is 2147395600 cells, which still fits a 32-bit int, so it gets past the
// overflow check and has to fail on the missing data.
std::vector<BadRaw> badRawFiles() {
  std::vector<BadRaw> cases;
  cases.push_back({"Empty", {}, "too short"});
  cases.push_back({"HalfHeader", {3, 0, 0, 0}, "too short"});
  cases.push_back({"NegativeWidth", rawHeader(-3, 2), "Negative size -3 x 2"});
  cases.push_back({"NegativeHeight", rawHeader(2, -1), "Negative size 2 x -1"});
  // 65536 x 65536 is 2 to the 32nd, which wraps to 0 in 32 bits. A wrapped count would look like
  // an empty field, and the bare header would then pass as a complete file.
  cases.push_back({"CellCountOverflows", rawHeader(65536, 65536), "too many cells"});
  std::vector<unsigned char> shortData = rawHeader(3, 2);
  appendDoubles(shortData, {1, 2, 3, 4, 5});
  // The header promises 6 cells and 40 bytes of data follow, so the message must give both counts,
  // 6 wanted and 5 held.
  cases.push_back({"OneCellShort", shortData, "too short.*6 cells.*holds 5"});
  std::vector<unsigned char> partial = rawHeader(1, 1);
  // One byte of the eight that a single cell needs: a fraction of a double must not count as a
  // cell.
  partial.push_back(0);
  cases.push_back({"PartialDouble", partial, "too short"});
  // promises far more than it holds; must be refused without trouble
  cases.push_back({"HugePromise", rawHeader(46340, 46340), "too short"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldRawRefusal, testing::ValuesIn(badRawFiles()),
                         [](const testing::TestParamInfo<BadRaw>& info) {
                           return info.param.name;
                         });

TEST(FieldPpmFile, BytesWithoutClamping) {
  TempDir dir;
  FIELD_2D pair = fieldFromRows({{0.0f, 1.0f}});
  pair.writePPM(dir.file("p.ppm"));
  // The three zero bytes are built separately because a literal with zeros inside would be cut at
  // the first one when turned into a string.
  const std::string expected =
      std::string("P6\n2 1\n255\n") + std::string(3, '\0') + "\xff\xff\xff";
  EXPECT_EQ(text(readBytes(dir.file("p.ppm"))), expected);

  // row y = 0 is the top row of the picture; no clamping, low eight bits kept
  FIELD_2D field = fieldFromRows({{0.5f, 0.9f, 1.5f}, {-0.5f, 0.0f, 1.0f}});
  field.writePPM(dir.file("q.ppm"));
  const std::vector<unsigned char> bytes = readBytes(dir.file("q.ppm"));
  const std::string header = "P6\n3 2\n255\n";
  // Six cells, each written as three equal bytes, follow the header.
  ASSERT_EQ(bytes.size(), header.size() + 18);
  EXPECT_EQ(text(std::vector<unsigned char>(bytes.begin(), bytes.begin() + header.size())), header);
  // The product with 255 is truncated, then cut to a byte: 0.5 gives 127.5 and so 127, 1.5 gives
  // 382 and so 382 - 256 = 126, and -0.5 gives -127, which becomes 129.
  const std::vector<int> grey = {127, 229, 126, 129, 0, 255};
  for (int i = 0; i < 6; i++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(bytes[header.size() + 3 * i + c], grey[i]) << i;
}

TEST(FieldPpmFile, EmptyFieldIsHeaderOnly) {
  TempDir dir;
  FIELD_2D().writePPM(dir.file("e.ppm"));
  EXPECT_EQ(text(readBytes(dir.file("e.ppm"))), "P6\n0 0\n255\n");
}

// A value is followed by a space and a row by "; ". That explains the odd cases: no rows leave the
// brackets empty, while two rows of width 0 leave two bare separators.
TEST(FieldMatlabFile, OneLineMatrix) {
  TempDir dir;
  struct Case {
    FIELD_2D field;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {fieldFromRows({{1, 2}, {3, 4}}), "A = [1.000000 2.000000 ; 3.000000 4.000000 ; ];\n"},
      {fieldFromRows({{0.5f, -0.25f, 7}}), "A = [0.500000 -0.250000 7.000000 ; ];\n"},
      {FIELD_2D(3, 0), "A = [];\n"},
      {FIELD_2D(0, 2), "A = [; ; ];\n"},
  };
  for (const Case& c : cases) {
    // The cases share one file, and a shorter text follows a longer one, so this also shows that
    // the writer replaces old content instead of leaving a tail.
    c.field.writeMatlab(dir.file("m.txt"), "A");
    EXPECT_EQ(text(readBytes(dir.file("m.txt"))), c.expected);
  }
  fieldFromRows({{1}}).writeMatlab(dir.file("n.txt"), "field_1");
  EXPECT_EQ(text(readBytes(dir.file("n.txt"))), "field_1 = [1.000000 ; ];\n");
}

// Every writer and reader facing a file it cannot open or cannot fill.
struct FileFailure {
  const char* name;
  // A plain function pointer, so the lambdas in the table may capture nothing; whatever they need
  // must come through the path.
  void (*run)(const std::string& path);
  const char* path;
  std::string expected;  // regex over everything printed
};

void PrintTo(const FileFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class FieldFileFailure : public testing::TestWithParam<FileFailure> {};

// The operation runs in a child process, because the expected outcome is that it ends the program
// with status 1.
TEST_P(FieldFileFailure, ReportsAndExitsWithStatusOne) {
  const FileFailure& failure = GetParam();
  EXPECT_EXIT(
      {
        stdoutToStderr();
        failure.run(failure.path);
      },
      ExitedWithCode(1), failure.expected);
}

// The parent folder must not exist: opening for writing would create a missing file, but not a
// missing folder.
const char* const missing = "/nonexistent_dir_for_field_tests/f";

FIELD_2D noisy() {
  // large and irregular enough that the writers overflow the stdio buffer
  FIELD_2D field(300, 200);
  uint32_t state = 12345;
  for (int i = 0; i < field.totalCells(); i++) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every run and
    // machine.
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits and the divisor is 2 to the 24th, so the cells lie in [0, 1) and
    // are exact floats.
    field[i] = (state >> 8) / 16777216.0f;
  }
  return field;
}

// Carries no leading anchor, because the JPG reports come after a progress line; callers add "^"
// where the report must open the output.
std::string location(const char* op) {
  return std::string("FIELD_2D ") + op + " [0-9]+ : \n";
}

// Two kinds of failure are covered: a path that cannot be opened, and /dev/full, which opens but
// fails when data reaches it. A small output can sit in the stdio buffer until it is flushed or
// closed, a large one fails midway, hence the small and large variants. The closing "$" demands
// that nothing is printed after the report.
std::vector<FileFailure> fileFailures() {
  const std::string m = literal(missing);
  return {
      {"WriteMissingDir", [](const std::string& p) { FIELD_2D(2, 2).write(p); }, missing,
       "^" + location("write") + " FIELD_2D write failed! \n Could not open file " + m + "\n$"},
      {"ReadMissingDir", [](const std::string& p) { FIELD_2D(2, 2).read(p); }, missing,
       "^" + location("read") + " FIELD_2D read failed! \n Could not open file " + m + "\n$"},
      {"WritePpmMissingDir", [](const std::string& p) { FIELD_2D(2, 2).writePPM(p); }, missing,
       "^" + location("writePPM") + " FIELD_2D writePPM failed! \n Could not open file " + m +
           "\n$"},
      {"WriteMatlabMissingDir", [](const std::string& p) { FIELD_2D(2, 2).writeMatlab(p, "A"); },
       missing,
       "^" + location("writeMatlab") + " FIELD_2D writeMatlab failed! \n Could not open file " + m +
           "\n$"},
      {"WritePngMissingDir", [](const std::string& p) { FIELD_2D(2, 2).writePNG(p); }, missing,
       "^ Writing out PNG file " + m + "\n" +
           literal(std::string("[write_png_file] File ") + missing +
                   " could not be opened for writing\n") +
           "$"},
      {"WriteJpgMissingDir", [](const std::string& p) { FIELD_2D(2, 2).writeJPG(p); }, missing,
       "^ Writing out JPG file " + m + "\n" + location("writeJPG") + " Could not open file: " + m +
           "\n$"},
      {"ReadPngMissing", [](const std::string& p) { FIELD_2D(2, 2).readPNG(p); }, missing,
       "^ Reading in PNG file " + m + "\n" +
           literal(std::string("[read_png_file] File ") + missing +
                   " could not be opened for reading\n") +
           "$"},
      {"WriteFull", [](const std::string& p) { noisy().write(p); }, "/dev/full",
       "^" + location("write") + " FIELD_2D write failed! \n Could not write file /dev/full\n$"},
      {"WriteSmallFull", [](const std::string& p) { FIELD_2D(1, 1).write(p); }, "/dev/full",
       "Could not write file /dev/full\n$"},
      {"WritePpmFull", [](const std::string& p) { FIELD_2D(1, 1).writePPM(p); }, "/dev/full",
       "^" + location("writePPM") +
           " FIELD_2D writePPM failed! \n Could not write file /dev/full\n$"},
      {"WriteMatlabFull", [](const std::string& p) { FIELD_2D(1, 1).writeMatlab(p, "A"); },
       "/dev/full",
       "^" + location("writeMatlab") +
           " FIELD_2D writeMatlab failed! \n Could not write file /dev/full\n$"},
      {"WritePngSmallFull", [](const std::string& p) { FIELD_2D(2, 2).writePNG(p); }, "/dev/full",
       literal("[write_png_file] File /dev/full could not be written\n") + "$"},
      {"WritePngLargeFull", [](const std::string& p) { noisy().writePNG(p); }, "/dev/full",
       literal("[write_png_file] Error during writing bytes\n") + "$"},
      {"WriteJpgSmallFull", [](const std::string& p) { FIELD_2D(2, 2).writeJPG(p); }, "/dev/full",
       "\n" + location("writeJPG") + " Could not write file: /dev/full\n$"},
      {"WriteJpgLargeFull", [](const std::string& p) { noisy().writeJPG(p); }, "/dev/full",
       "\n" + location("writeJPG") + " Could not write file: /dev/full\n$"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldFileFailure, testing::ValuesIn(fileFailures()),
                         [](const testing::TestParamInfo<FileFailure>& info) {
                           return info.param.name;
                         });

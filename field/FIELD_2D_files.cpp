// FIELD_2D's own raw file (width, height, then the cells as little-endian
// doubles), the binary PPM export and the one-line MATLAB text matrix.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "FIELD_2D.h"
#include "HUGE_PAGES.h"
#include "FIELD_2D_report.h"

namespace {

// Cells moved per fread, so a header that promises more than the file holds
// never makes a large allocation before the shortfall shows.
const size_t readChunkCells = 1 << 16;

// Reasons bring their own leading space; the newlines are added here.
std::string failedLines(const char* operation, int line, const std::string& reason) {
  return fieldLocation(operation, line) + " FIELD_2D " + operation + " failed! \n" + reason + "\n";
}

// Closes the file and tells whether everything written to it arrived.
bool closeWritten(FILE* file, bool writesOk) {
  // Both calls are made whatever came before: a short write still needs the file closed, and
  // buffered bytes may fail to reach the disk only at the flush or the close.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return writesOk && flushed && closed;
}

}  // namespace

// Ints and doubles go out as they lie in memory, and tryRead takes them back the same way. With
// 4-byte ints a 2 by 3 field makes 8 + 6 * 8 = 56 bytes.
void FIELD_2D::write(std::string fileName) const {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    fieldFail(failedLines("write", __LINE__, " Could not open file " + fileName));

  bool ok = std::fwrite(&_xRes, sizeof(int), 1, file) == 1;
  ok = std::fwrite(&_yRes, sizeof(int), 1, file) == 1 && ok;
  // Widening a float to double is exact, so finite cells come back from tryRead bit for bit.
  std::vector<double> cells(_data, _data + _totalCells);
  if (!cells.empty())
    ok = std::fwrite(cells.data(), sizeof(double), cells.size(), file) == cells.size() && ok;
  if (!closeWritten(file, ok))
    fieldFail(failedLines("write", __LINE__, " Could not write file " + fileName));
}

void FIELD_2D::read(std::string fileName) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr)
    fieldFail(failedLines("read", __LINE__, " Could not open file " + fileName));
  std::string message;
  const bool ok = tryRead(file, message);
  // tryRead leaves the file open on every path, and fieldFail ends the process, so the close
  // stands between them.
  std::fclose(file);
  if (!ok)
    fieldFail(message);
}

bool FIELD_2D::tryRead(FILE* file, std::string& message) {
  int xRes = 0;
  int yRes = 0;
  if (std::fread(&xRes, sizeof(int), 1, file) != 1 ||
      std::fread(&yRes, sizeof(int), 1, file) != 1) {
    message = failedLines("read", __LINE__, " File too short to hold a width and a height");
    return false;
  }
  const std::string size = std::to_string(xRes) + " x " + std::to_string(yRes);
  if (xRes < 0 || yRes < 0) {
    message = failedLines("read", __LINE__, " Negative size " + size);
    return false;
  }
  // Multiplied in 64 bits: 65536 x 65536 is 4294967296 and is refused here, where a 32-bit product
  // would wrap round to 0.
  const int64_t cells64 = static_cast<int64_t>(xRes) * yRes;
  if (cells64 > INT_MAX) {
    message = failedLines("read", __LINE__, " Size " + size + " has too many cells");
    return false;
  }

  const size_t cells = static_cast<size_t>(cells64);
  std::vector<double> values;
  // 100000 cells arrive as 65536 and then 34464; a size with no cells skips the loop and adopts an
  // empty array.
  while (values.size() < cells) {
    const size_t start = values.size();
    const size_t count = std::min(readChunkCells, cells - start);
    values.resize(start + count);
    const size_t got = std::fread(values.data() + start, sizeof(double), count, file);
    if (got != count) {
      message = failedLines("read", __LINE__,
                            " File too short: " + size + " needs " + std::to_string(cells) +
                                " cells, it holds " + std::to_string(start + got));
      return false;
    }
  }

  float* data = new float[cells];
  adviseHugePages(data, sizeof(float) * cells);
  for (size_t i = 0; i < cells; i++) data[i] = static_cast<float>(values[i]);
  adopt(data, xRes, yRes);
  return true;
}

// Field row 0 comes first and so lies at the top of the picture, where writePNG and writeJPG put
// the last row.
void FIELD_2D::writePPM(std::string fileName) {
  std::vector<unsigned char> pixels(3 * static_cast<size_t>(_totalCells));
  for (int i = 0; i < _totalCells; i++) {
    // No clamping: the low eight bits of the truncated product. A product
    // outside the int range (or NaN) has no such bits and gives 0.
    const float scaled = _data[i] * 255.0f;
    // 1.0 gives 255, 2.0 gives 510 and so 254, -1.0 gives -255 and so 1.
    unsigned char byte = 0;
    if (scaled > -2147483648.0f && scaled < 2147483648.0f)
      byte = static_cast<unsigned char>(static_cast<int>(scaled));
    pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = byte;
  }

  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    fieldFail(failedLines("writePPM", __LINE__, " Could not open file " + fileName));
  bool ok = std::fprintf(file, "P6\n%d %d\n255\n", _xRes, _yRes) > 0;
  if (!pixels.empty())
    ok = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size() && ok;
  if (!closeWritten(file, ok))
    fieldFail(failedLines("writePPM", __LINE__, " Could not write file " + fileName));
}

// Rows go out from row 0 up, each closed by a semicolon, the last one too: rows 1 2 and 3 4 named
// A give A = [1.000000 2.000000 ; 3.000000 4.000000 ; ];
void FIELD_2D::writeMatlab(std::string fileName, std::string variableName) const {
  FILE* file = std::fopen(fileName.c_str(), "w");
  if (file == nullptr)
    fieldFail(failedLines("writeMatlab", __LINE__, " Could not open file " + fileName));
  bool ok = std::fprintf(file, "%s = [", variableName.c_str()) >= 0;
  for (int y = 0; y < _yRes && ok; y++) {
    for (int x = 0; x < _xRes && ok; x++)
      ok = std::fprintf(file, "%f ", static_cast<double>((*this)(x, y))) >= 0;
    ok = ok && std::fprintf(file, "; ") >= 0;
  }
  ok = ok && std::fprintf(file, "];\n") >= 0;
  // A failed print stops the loops through ok, yet the file is still closed here before the
  // failure is reported.
  if (!closeWritten(file, ok))
    fieldFail(failedLines("writeMatlab", __LINE__, " Could not write file " + fileName));
}

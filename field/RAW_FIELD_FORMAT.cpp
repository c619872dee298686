// The raw field file of FIELD_2D::write read by readFieldFile: two native
// ints (width, height), then width x height native doubles, row 0 first.
// It has no signature: a file is one when its length matches its header.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BUILTIN_FORMATS.h"

namespace {

// Whether a header of `width` x `height` cells matches a file of `length`
// bytes (the raw field has no signature: this is how it is told).
bool sizeMatches(long long width, long long height, long long length, std::string& reason) {
  // both below 2^31, so the count fits; its bytes may not fit 64 bits
  const unsigned __int128 expected =
      width > 0 && height > 0
          ? 2 * sizeof(int) + static_cast<unsigned __int128>(sizeof(double)) * (width * height)
          : 0;
  if (width <= 0 || height <= 0 || static_cast<unsigned __int128>(length) != expected) {
    reason = "a field of " + std::to_string(width) + " x " + std::to_string(height) +
             " cells would be " +
             (width > 0 && height > 0 ? decimalText(expected) + " bytes long, not "
                                      : std::string("impossible; the file is ")) +
             std::to_string(length) + (width > 0 && height > 0 ? "" : " bytes long");
    return false;
  }
  return true;
}

// The header's size, checked against the file's length and the memory.
bool readHeader(const FIELD_FILE_REQUEST& request, long long& width, long long& height,
                std::string& reason) {
  int header[2];
  if (request.length < static_cast<long long>(sizeof(header)) ||
      std::fread(header, sizeof(int), 2, request.file) != 2) {
    reason = "too short to hold a width and a height";
    return false;
  }
  width = header[0];
  height = header[1];
  return sizeMatches(width, height, request.length, reason) &&
         checkFieldSize(width, height, request.bytesPerCell, reason);
}

FIELD_FILE_INFO rawFieldInfo() {
  FIELD_FILE_INFO info;
  info.format = "field file";
  info.type = "float64";
  info.byteOrder = "native";
  info.orientation = "first row at the bottom";
  return info;
}

class RAW_FIELD_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a field file"; }
  // Claims any bytes whatever, so formats with a signature have to be tried before this one; the
  // real test is the length check in readHeader.
  bool identifies(const unsigned char*, size_t) const override { return true; }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    long long width = 0, height = 0;
    if (!readHeader(request, width, height, reason)) {
      return false;
    }
    FIELD_2D cells(static_cast<int>(width), static_cast<int>(height));
    std::vector<double> chunk(1 << 16);
    const size_t total = static_cast<size_t>(width * height);
    size_t done = 0;
    while (done < total) {
      // The last piece may be shorter: 100000 cells are read as 65536 and then 34464.
      const size_t count = std::min(chunk.size(), total - done);
      if (std::fread(chunk.data(), sizeof(double), count, request.file) != count) {
        reason = "could not read its cells";
        return false;
      }
      for (size_t i = 0; i < count; i++) {
        // Cells are narrowed from double to float here, so digits beyond float precision are lost.
        cells[static_cast<int>(done + i)] = static_cast<float>(chunk[i]);
      }
      done += count;
    }
    // out is assigned only once every cell is in, so a failed read leaves it unchanged.
    out.cells = std::move(cells);
    out.info = rawFieldInfo();
    return true;
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    long long width = 0, height = 0;
    if (!readHeader(request, width, height, reason)) {
      return false;
    }
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.info = rawFieldInfo();
    return true;
  }
};

}  // namespace

bool rawFieldHeaderFits(const unsigned char* head, size_t got, long long length,
                        std::string& reason) {
  int header[2];
  if (got < sizeof(header) || length < static_cast<long long>(sizeof(header))) {
    reason = "too short to hold a width and a height";
    return false;
  }
  std::memcpy(header, head, sizeof(header));
  return sizeMatches(header[0], header[1], length, reason);
}

const FIELD_FORMAT& rawFieldFormat() {
  // Built on the first call and kept until exit, so the reference stays valid.
  static const RAW_FIELD_FORMAT format;
  return format;
}

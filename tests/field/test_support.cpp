// Implementation of the shared field-test helpers.
#include "test_support.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// `rows` must hold `height` rows, each as long as the packed width needs: at 1 bit a sample and
// one channel, a width of 10 takes 2 bytes. libpng learns the sizes from the header alone and
// reads that much behind each row pointer.
void writeTestPng(const std::string& fileName, int width, int height, int bitDepth, int colorType,
                  bool interlaced, const std::vector<std::vector<unsigned char>>& rows) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    throw std::runtime_error("cannot write " + fileName);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns nonzero; the jump is
  // turned into an exception.
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    throw std::runtime_error("libpng failed writing " + fileName);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bitDepth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // A palette image needs its PLTE chunk before the pixels. There are two entries, black and
  // white, so samples may hold index 0 or 1.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

FIELD_2D fieldFromRows(const std::vector<std::vector<float>>& rows) {
  const int yRes = static_cast<int>(rows.size());
  // The first row sets the width, so the other rows must be at least as long; no rows give a 0 x 0
  // field.
  const int xRes = yRes > 0 ? static_cast<int>(rows[0].size()) : 0;
  FIELD_2D field(xRes, yRes);
  for (int y = 0; y < yRes; y++)
    for (int x = 0; x < xRes; x++) field(x, y) = rows[y][x];
  return field;
}

namespace {

uint32_t crc32(const unsigned char* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; i++) {
    crc ^= bytes[i];
    // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is mixed in just when the bit
    // shifted out is 1.
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::vector<unsigned char>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

}  // namespace

std::vector<unsigned char> pngFromChunks(
    const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks) {
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& [type, data] : chunks) {
    // The length counts the data alone, while the CRC below covers type and data: an empty IEND
    // has length 0 and a CRC over its four letters.
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBigEndian(out, crc32(typed.data(), typed.size()));
  }
  return out;
}

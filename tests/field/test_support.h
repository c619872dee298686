// Helpers shared by the field tests: writing small PNG fixtures with libpng.
// The temporary folder, whole-file bytes and the death-test output helpers
// come from test_support.
#ifndef FIELD_TEST_SUPPORT_H
#define FIELD_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FIELD_2D.h"
#include "death_output.h"
#include "file_bytes.h"
#include "temp_dir.h"

// Writes a PNG from rows of raw, already packed sample bytes (top row first,
// 16-bit samples big-endian), as the PNG format stores them.
void writeTestPng(const std::string& fileName, int width, int height, int bitDepth, int colorType,
                  bool interlaced, const std::vector<std::vector<unsigned char>>& rows);

// A PNG file made of the signature and the given chunks (type, data), each
// with its length and CRC, for headers no encoder would write.
std::vector<unsigned char> pngFromChunks(
    const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks);

// A field from rows listed bottom row (y = 0) first.
FIELD_2D fieldFromRows(const std::vector<std::vector<float>>& rows);

#endif

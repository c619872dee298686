// The mask's PNG files: read through the field library's PNG reader, written
// as an 8-bit grey picture of the weights, beside the target first and
// renamed over it when complete.
#include "FIELD_FILE.h"
#include "OUTPUT_FILES.h"
#include "PASS_MASK.h"
#include "PNG_WRITER.h"

bool readMaskPNG(const std::string& fileName, FIELD_2D& out, std::string& error, int expectedX,
                 int expectedY) {
  LOADED_FIELD picture;
  if (!readPngFile(fileName, "mask", expectedX, expectedY, picture, error)) {
    return false;
  }
  out = std::move(picture.cells);
  return true;
}

bool PASS_MASK::save(const FIELD_2D& weights, const std::string& fileName, std::string& error) {
  if (weights.xRes() <= 0 || weights.yRes() <= 0) {
    error = " Could not write the mask " + fileName + ": the mask is empty";
    return false;
  }
  OUTPUT_BATCH batch;
  return batch.add(
             fileName,
             [&](FILE* file, std::string& reason) { return writeGreyPng(file, weights, reason); },
             error) &&
         batch.commit(error);
}

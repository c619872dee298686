// The mask's PNG files: read through the explorer's picture reader, written
// as the grey view of the weights through its view writer, beside the
// target first and renamed over it when complete.
#include "OUTPUT_FILES.h"
#include "PASS_MASK.h"
#include "PICTURE_INPUT.h"
#include "VIEW_PNG.h"

bool readMaskPNG(const std::string& fileName, FIELD_2D& out, std::string& error, int expectedX,
                 int expectedY) {
  LOADED_PICTURE picture;
  if (!loadPngPicture(fileName, "mask", expectedX, expectedY, picture, error)) {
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
             [&](FILE* file, std::string& reason) {
               return writeViewPng(file, weights, COLORMAP::GREY, reason);
             },
             error) &&
         batch.commit(error);
}

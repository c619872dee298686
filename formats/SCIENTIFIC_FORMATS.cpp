/*
 * Registers the scientific formats with the field library and sends fields to the writer of the
 * file kind asked for. dataFileKindOf turns a file name into a kind, and writeDataFile and
 * writeDataFrames switch on that kind to reach the .npy, TIFF or FITS writer. The shorter
 * writeDataFile passes a default geometry to the longer one, and frames held in memory go through
 * the same frame-by-frame path as frames made on demand.
 */
#include "SCIENTIFIC_FORMATS.h"

#include <algorithm>
#include <cctype>

#include "FIELD_FORMAT.h"
#include "FITS_CUBE_WRITER.h"
#include "FITS_FORMAT.h"
#include "HDF5_FORMAT.h"
#include "NETCDF_FORMAT.h"
#include "NPY_FORMAT.h"
#include "NPZ_FORMAT.h"
#include "TIFF_FORMAT.h"
#include "ZARR_FORMAT.h"

void addScientificFormats() {
  addFieldFormat(npyFormat());
  addFieldFormat(npzFormat());
  addFieldFormat(tiffFormat());
  addFieldFormat(fitsFormat());
  addFieldFormat(hdf5Format());
  addFieldFormat(zarrFormat());
  addFieldFormat(netcdfFormat());
  addReadableFormatNames(
      "NumPy .npy/.npz, TIFF, FITS, HDF5, netCDF (classic, 64-bit offset, CDF-5, netCDF-4), "
      "Zarr v2/v3");
}

bool dataFileKindOf(const std::string& fileName, DATA_FILE_KIND& kind) {
  const size_t dot = fileName.rfind('.');
  // A slash after the last dot means the dot belongs to a folder: "run.v2/data" has no extension.
  if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
    return false;
  }
  // What follows the last dot decides alone, so "a.npy.gz" is taken as "gz" and refused.
  std::string extension = fileName.substr(dot + 1);
  // The character goes in as unsigned char because tolower is undefined for negative values, which
  // plain char can hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "npy") {
    kind = DATA_FILE_KIND::NPY;
  } else if (extension == "tif" || extension == "tiff") {
    kind = DATA_FILE_KIND::TIFF;
  } else if (extension == "fits" || extension == "fit" || extension == "fts") {
    kind = DATA_FILE_KIND::FITS;
  } else {
    return false;
  }
  return true;
}

bool writeDataFile(FILE* file, DATA_FILE_KIND kind, const FIELD_2D& field, std::string& reason) {
  return writeDataFile(file, kind, field, CELL_GEOMETRY(), reason);
}

bool writeDataFile(FILE* file, DATA_FILE_KIND kind, const FIELD_2D& field,
                   const CELL_GEOMETRY& geometry, std::string& reason) {
  // Refused before a byte is written; the TIFF writer also divides by the width when it sizes its
  // strips.
  if (field.xRes() <= 0 || field.yRes() <= 0) {
    reason = "the field is empty";
    return false;
  }
  switch (kind) {
    case DATA_FILE_KIND::NPY:
      return writeNpy(file, field, reason);
    case DATA_FILE_KIND::TIFF:
      return writeTiff(file, field, reason, geometry);
    case DATA_FILE_KIND::FITS:
      return writeFits(file, field, reason, geometry);
  }
  // Each enumerator has returned above, so this is for a value cast from outside the enumeration.
  return false;
}

bool writeDataFrames(FILE* file, DATA_FILE_KIND kind, int frames, const FRAME_SOURCE& frameOf,
                     std::string& reason) {
  switch (kind) {
    case DATA_FILE_KIND::NPY:
      return writeNpyFrames(file, frames, frameOf, reason);
    case DATA_FILE_KIND::TIFF:
      return writeTiffFrames(file, frames, frameOf, reason);
    case DATA_FILE_KIND::FITS:
      return writeFitsCube(file, frames, frameOf, reason);
  }
  return false;
}

bool writeDataFrames(FILE* file, DATA_FILE_KIND kind, const std::vector<const FIELD_2D*>& frames,
                     std::string& reason) {
  // Holds the vector by reference, which is enough because the source is used within this call.
  const FRAME_SOURCE copyOf = [&frames](int t, FIELD_2D& out, std::string& why) {
    const FIELD_2D* frame = frames[static_cast<size_t>(t)];
    // Found when the frame's turn comes, not up front, so earlier frames may already be in the
    // file.
    if (frame == nullptr) {
      why = "it is missing (a null frame)";
      return false;
    }
    out = *frame;
    return true;
  };
  return writeDataFrames(file, kind, static_cast<int>(frames.size()), copyOf, reason);
}

/*
 * Reads volumes by way of the 2-D frame reader: plane z of volume v is frame v * depth + z of the
 * file. Describing a file turns its count of frames into a depth and a count of volumes; reading a
 * slab checks the request and the memory against that layout, then loads the planes one by one and
 * copies them into place. The other reads end in the readVolumeSlab that takes a layout, so its
 * checks hold for them too. Results go to the caller's variables at the end, which leaves them
 * untouched when a step fails.
 */
#include "VOLUME_FILE.h"

#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "FIELD_FORMAT.h"
#include "FILE_ARRAY_ORDER.h"
#include "MEMORY_GUARD.h"

namespace {

// Describing and reading share these options, so that both take a 4-D array as the same run of
// frames.
FIELD_READ_OPTIONS volumeReadOptions() {
  FIELD_READ_OPTIONS options;
  options.volumeStacks = true;
  options.bytesPerCell = 4;  // the plane's floats, while they are copied
  return options;
}

std::string extents(long long w, long long h, long long d) {
  return std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(d);
}

// True for whatever stat finds, a directory as well as a plain file.
bool exists(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0;
}

}  // namespace

bool describeVolumeFile(const std::string& fileName, VOLUME_FILE_LAYOUT& layout,
                        std::string& error) {
  FIELD_FILE_LAYOUT planes;
  if (!describeFieldFile(fileName, planes, error, volumeReadOptions())) {
    return false;
  }
  VOLUME_FILE_LAYOUT out;
  out.width = planes.width;
  out.height = planes.height;
  // A positive volumeDepth marks a stack of volumes: 60 frames with a volumeDepth of 12 are 5
  // volumes of 12 planes. Otherwise the frames themselves are the planes of one volume, and a
  // single 2-D field gets depth 1.
  const int depth = planes.info.volumeDepth;
  out.depth = depth > 0 ? depth : planes.info.frames;
  out.volumes = depth > 0 ? planes.info.frames / depth : 1;
  out.info = planes.info;
  layout = std::move(out);
  return true;
}

bool readVolumeFile(const std::string& fileName, FIELD_3D& out, std::string& error,
                    const VOLUME_READ_OPTIONS& options) {
  VOLUME_FILE_LAYOUT layout;
  return describeVolumeFile(fileName, layout, error) &&
         readVolumeSlab(fileName, layout, 0, layout.depth, out, error, options);
}

bool readVolumeSlab(const std::string& fileName, int z0, int z1, FIELD_3D& slab, std::string& error,
                    const VOLUME_READ_OPTIONS& options) {
  VOLUME_FILE_LAYOUT layout;
  return describeVolumeFile(fileName, layout, error) &&
         readVolumeSlab(fileName, layout, z0, z1, slab, error, options);
}

bool readVolumeSlab(const std::string& fileName, const VOLUME_FILE_LAYOUT& layout, int z0, int z1,
                    FIELD_3D& slab, std::string& error, const VOLUME_READ_OPTIONS& options) {
  const std::string cannot = " Cannot read " + fileName + ": ";
  if (options.volume < 0 || options.volume >= layout.volumes) {
    error = cannot + "it holds " + std::to_string(layout.volumes) +
            (layout.volumes == 1 ? " volume" : " volumes") + ", and volume " +
            std::to_string(options.volume) + " is not one of them (volumes count from 0)";
    return false;
  }
  if (z0 < 0 || z1 < z0 || z1 > layout.depth) {
    error = cannot + "its volume has planes 0 to " + std::to_string(layout.depth - 1) +
            ", and planes " + std::to_string(z0) + " to " + std::to_string(z1 - 1) +
            " are not among them";
    return false;
  }
  // An empty slab is settled before the memory check and without opening the file, though its
  // bounds must still lie within the volume.
  if (z0 == z1) {
    slab = FIELD_3D();
    return true;
  }
  // Widened before multiplying, as width * height * planes can pass the range of int; the product
  // with bytesPerCell is then taken in 128 bits, so that it cannot wrap and slip under the limit.
  const long long cells = static_cast<long long>(layout.width) * layout.height * (z1 - z0);
  const unsigned __int128 bytes = static_cast<unsigned __int128>(cells) * options.bytesPerCell;
  if (bytes > static_cast<unsigned __int128>(INT64_MAX) ||
      !MEMORY_GUARD().fits(static_cast<long long>(bytes))) {
    // The megabytes are rounded up: one byte more than 1 MB is told as 2 MB.
    error = cannot + "a slab of " + extents(layout.width, layout.height, z1 - z0) +
            " cells would need " + decimalText((bytes + (1 << 20) - 1) >> 20) +
            " MB of memory, more than is free";
    return false;
  }
  FIELD_3D cellsRead(layout.width, layout.height, z1 - z0);
  FIELD_READ_OPTIONS planeOptions = volumeReadOptions();
  for (int z = z0; z < z1; z++) {
    // With a depth of 12, plane 3 of volume 2 is frame 2 * 12 + 3 = 27.
    planeOptions.frame = options.volume * layout.depth + z;
    LOADED_FIELD plane;
    if (!readFieldFile(fileName, plane, error, planeOptions)) {
      error += " (plane " + std::to_string(z) + " of the volume)";
      return false;
    }
    // The slab was sized from the layout, so a plane of another size would not fit the place kept
    // for it.
    if (plane.cells.xRes() != layout.width || plane.cells.yRes() != layout.height) {
      error = cannot + "its plane " + std::to_string(z) + " is " +
              std::to_string(plane.cells.xRes()) + " x " + std::to_string(plane.cells.yRes()) +
              ", not " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
              " as its first";
      return false;
    }
    copyInFileOrder(plane.cells, fileArrayOrderOf(plane.info), &cellsRead(0, 0, z - z0));
  }
  slab = std::move(cellsRead);
  return true;
}

std::vector<std::string> componentFileNames(const std::string& name) {
  // The last colon splits the name, so a path may hold others. A name that exists as a whole is
  // kept whole, colon and all.
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon == 0 || exists(name) || !exists(name.substr(0, colon))) {
    return {name};
  }
  const std::string file = name.substr(0, colon + 1);
  std::vector<std::string> names;
  size_t start = colon + 1;
  while (true) {
    const size_t comma = name.find(',', start);
    // After the last comma, comma is npos and the length comma - start is huge; substr cuts it at
    // the end of the name. "run.h5:/u,/v" gives "run.h5:/u" and "run.h5:/v".
    names.push_back(file + name.substr(start, comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return names;
}

bool describeComponentFiles(const std::vector<std::string>& fileNames, VOLUME_FILE_LAYOUT& layout,
                            std::string& error) {
  VOLUME_FILE_LAYOUT first;
  for (size_t i = 0; i < fileNames.size(); i++) {
    VOLUME_FILE_LAYOUT one;
    if (!describeVolumeFile(fileNames[i], one, error)) {
      return false;
    }
    if (i == 0) {
      first = one;
      continue;
    }
    // Each file is held against the first one, by shape alone: the rest of `info` may differ
    // between components.
    if (one.width != first.width || one.height != first.height || one.depth != first.depth ||
        one.volumes != first.volumes) {
      auto shape = [](const VOLUME_FILE_LAYOUT& l) {
        return extents(l.width, l.height, l.depth) +
               (l.volumes > 1 ? " (" + std::to_string(l.volumes) + " volumes)" : "");
      };
      error = " Cannot read " + fileNames[i] + ": it holds " + shape(one) + " cells, but " +
              fileNames[0] + " holds " + shape(first) +
              ": the components of a vector field must be of one grid";
      return false;
    }
  }
  layout = std::move(first);
  return true;
}

/*
 * Splits one array into separate fields along a chosen axis. The file's layout gives the array's
 * shape, axisIndex turns the caller's axis into a position in it, and every volume is then read
 * into memory. The cells are treated as one flat run, in which strides locate each component's
 * cells whichever axis was chosen. The result replaces the caller's vector only at the end.
 */
#include "COMPONENT_AXIS.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "VOLUME_FILE.h"

namespace {

// The first word of the frames' axis ("time (days since ...)" gives time).
std::string frameAxisName(const FIELD_FILE_INFO& info) {
  return info.frameAxis.substr(0, info.frameAxis.find(' '));
}

// Text that is a whole number is taken as an index, and -1 with four axes gives 3. Anything else
// must equal the name of the frames' axis, which is axis 0.
bool axisIndex(const std::string& axis, int rank, const FIELD_FILE_INFO& info, int& index,
               std::string& reason) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(axis.c_str(), &end, 10);
  if (!axis.empty() && *end == '\0' && errno == 0) {
    if (parsed < -rank || parsed >= rank) {
      reason = "it has " + std::to_string(rank) + " axes, and " + axis + " is not one of them";
      return false;
    }
    index = static_cast<int>(parsed < 0 ? parsed + rank : parsed);
    return true;
  }
  const std::string frames = frameAxisName(info);
  if (!frames.empty() && axis == frames) {
    index = 0;
    return true;
  }
  reason = "it has no dimension named " + axis +
           (frames.empty() ? std::string(" (give the axis as an index from 0)")
                           : " (its frames go along " + frames + "; or give an index from 0)");
  return false;
}

}  // namespace

bool readComponentsAlongAxis(const std::string& fileName, const std::string& axis,
                             std::vector<FIELD_3D>& components, std::string& error) {
  VOLUME_FILE_LAYOUT layout;
  if (!describeVolumeFile(fileName, layout, error)) {
    return false;
  }
  const std::string culprit =
      " Cannot take the components of " + fileName + " along " + axis + ": ";
  // the array's shape as numpy has it, slowest first
  std::vector<int> shape = {layout.depth, layout.height, layout.width};
  // The volumes become a leading fourth axis only when there are several; a single volume keeps
  // three.
  if (layout.volumes > 1) {
    shape.insert(shape.begin(), layout.volumes);
  } else if (layout.depth == 1) {
    error = culprit + "it holds one 2-D field of " + std::to_string(layout.width) + " x " +
            std::to_string(layout.height) + " cells, not a vector field's components";
    return false;
  }
  const int rank = static_cast<int>(shape.size());
  int along = 0;
  std::string reason;
  if (!axisIndex(axis, rank, layout.info, along, reason)) {
    error = culprit + reason;
    return false;
  }
  // All volumes are held at once, because a component along any axis but the first draws cells
  // from each of them.
  std::vector<FIELD_3D> read(static_cast<size_t>(layout.volumes));
  for (int t = 0; t < layout.volumes; t++) {
    VOLUME_READ_OPTIONS options;
    options.volume = t;
    if (!readVolumeFile(fileName, read[static_cast<size_t>(t)], error, options)) {
      return false;
    }
  }
  // the field's axes, slowest first, and each one's stride in the array
  std::vector<long long> strides(shape.size(), 1);
  // The last axis varies fastest: shape (4, 5, 6, 3) has strides 90, 18, 3, 1.
  for (int k = rank - 2; k >= 0; k--) {
    strides[static_cast<size_t>(k)] = strides[static_cast<size_t>(k) + 1] * shape[k + 1];
  }
  std::vector<int> extents;
  std::vector<long long> steps;
  for (int k = 0; k < rank; k++) {
    if (k != along) {
      extents.push_back(shape[static_cast<size_t>(k)]);
      steps.push_back(strides[static_cast<size_t>(k)]);
    }
  }
  // The added depth axis has extent 1, so its step of 0 is never multiplied by more than z = 0.
  if (extents.size() == 2) {  // a plane's field: depth 1
    extents.insert(extents.begin(), 1);
    steps.insert(steps.begin(), 0);
  }
  const long long volumeCells = read[0].totalCells();
  // The quotient picks the volume and the remainder the cell in it, which relies on all volumes
  // having the size of the first.
  auto cell = [&](long long flat) {
    return read[static_cast<size_t>(flat / volumeCells)][flat % volumeCells];
  };
  std::vector<FIELD_3D> out;
  for (int c = 0; c < shape[static_cast<size_t>(along)]; c++) {
    FIELD_3D u(extents[2], extents[1], extents[0]);
    // With shape (4, 5, 6, 3) split along axis 3, component 2 starts at 2 and moves by 3 for each
    // x, 18 for y and 90 for z.
    const long long first = c * strides[static_cast<size_t>(along)];
    for (int z = 0; z < extents[0]; z++) {
      for (int y = 0; y < extents[1]; y++) {
        for (int x = 0; x < extents[2]; x++) {
          u(x, y, z) = cell(first + z * steps[0] + y * steps[1] + x * steps[2]);
        }
      }
    }
    out.push_back(std::move(u));
  }
  components = std::move(out);
  return true;
}

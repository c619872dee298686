/*
 * Passes on a source's frame only when its size matches frame 0's, so a writer can put the size in
 * its header before later frames exist.
 */
#include "FRAME_SOURCE.h"

namespace {

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool FRAME_PULL::pull(int t, FIELD_2D& frame, std::string& reason) {
  if (_frames < 1) {
    reason = "a stack of " + std::to_string(_frames) + " frames has nothing to write";
    return false;
  }
  std::string why;
  if (!_source(t, frame, why)) {
    // A source that fails at t = 3 without a reason gives just "frame 3 cannot be made".
    reason = "frame " + std::to_string(t) + " cannot be made" + (why.empty() ? "" : ": " + why);
    return false;
  }
  // Frame 0 must come first: the stored size starts as 0 x 0, which refuses a later frame that has
  // cells.
  if (t == 0) {
    if (frame.xRes() <= 0 || frame.yRes() <= 0) {
      reason = "frame 0 is empty";
      return false;
    }
    _width = frame.xRes();
    _height = frame.yRes();
  } else if (frame.xRes() != _width || frame.yRes() != _height) {
    reason = "frame " + std::to_string(t) + " is " + sizeText(frame.xRes(), frame.yRes()) +
             " cells, but frame 0 is " + sizeText(_width, _height) +
             ": the frames of a stack have one size";
    return false;
  }
  return true;
}

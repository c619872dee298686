// PASS_MASK: the explorer's pass weights in [0, 1], one per cell of a W x H
// spectrum in the shifted layout (FREQUENCY.h), 1 everywhere at the start.
// A round brush stops (weight 0) or passes (weight 1) the cells under it,
// and every cell it paints gives its conjugate cell (frequency (-u, -v)) the
// same weight, so a painted mask keeps the filtered field real. A mask can
// be saved as an 8-bit grey PNG and loaded from a PNG of the field's size.
//
// Brush: centre (cx, cy) a shifted cell, radius r >= 0 in cells, d the
// distance from the centre to a cell. Its strength s at a cell is
//   hard  1 where d <= r, else 0
//   soft  (1 - (d / r)^2)^2 where d < r, else 0; 1 at the centre for r = 0
// and a painted cell c and its conjugate c* both get
//   stop  min(w(c), w(c*), 1 - s)
//   pass  max(w(c), w(c*), s)
// so a stop stroke never raises a weight and a pass never lowers one, and
// dabs that overlap (the points of a dragged stroke) leave the strongest.
#ifndef PASS_MASK_H
#define PASS_MASK_H

#include <string>
#include <vector>

#include "FIELD_2D.h"

enum class BRUSH_ACTION { STOP, PASS };

struct MASK_BRUSH {
  double radius = 4;  // cells
  bool soft = false;
  BRUSH_ACTION action = BRUSH_ACTION::STOP;
};

class PASS_MASK {
 public:
  PASS_MASK() = default;
  PASS_MASK(int xRes, int yRes) { reset(xRes, yRes); }

  // A new size, every weight 1.
  void reset(int xRes, int yRes);
  // Every weight 1 again.
  void clear();
  // The weights of `weights`, a field of the mask's size (shifted layout),
  // as they are: no conjugate cell is made to match (FILTERED_FIELD
  // symmetrises them), nothing is clamped.
  void setWeights(const FIELD_2D& weights);

  int xRes() const { return _weights.xRes(); }
  int yRes() const { return _weights.yRes(); }
  // The weights, shifted layout, row 0 the bottom row of a saved picture.
  const FIELD_2D& weights() const { return _weights; }
  // Grows by one at every change (paint, clear, reset, load): a cheap test
  // of whether something derived from the mask is out of date.
  long long generation() const { return _generation; }

  // One dab of the brush centred on shifted cell (cx, cy); cells off the
  // spectrum are left out.
  void paint(int cx, int cy, const MASK_BRUSH& brush);
  // A dragged stroke from (x0, y0) to (x1, y1): a dab on every cell of the
  // line between them, both ends included.
  void paintLine(int x0, int y0, int x1, int y1, const MASK_BRUSH& brush);

  // Loads the weights from a PNG of xRes() x yRes() pixels, any colour type
  // and bit depth: sample / 255 (/ 65535 for 16 bits), colour pixels the
  // mean of their three channels, alpha ignored, the picture's bottom row
  // becoming row 0. The weights are left as they were when it fails, with
  // a message naming the file (missing, unreadable, not a PNG, a broken
  // PNG, or another size: both sizes).
  bool load(const std::string& fileName, std::string& error);

  // Writes `weights` (any W x H field of values in [0, 1]: the mask, or the
  // mask times the filter) as an 8-bit grey PNG, byte = cell * 255 truncated
  // and clamped, row 0 at the bottom as FIELD_2D::writePNG writes. It goes to
  // a new file beside fileName which is then renamed over it, so a failed
  // write leaves no file behind and an earlier file as it was; false with a
  // message naming the file on failure.
  static bool save(const FIELD_2D& weights, const std::string& fileName, std::string& error);
  bool save(const std::string& fileName, std::string& error) const {
    return save(_weights, fileName, error);
  }

 private:
  void paintCell(int x, int y, double strength, BRUSH_ACTION action);

  FIELD_2D _weights;
  std::vector<int> _conjugateX;  // shifted column of the conjugate element
  std::vector<int> _conjugateY;
  long long _generation = 0;
};

// Reads a PNG's grey levels as PASS_MASK::load does, at whatever size the
// file has (row 0 the bottom row). With expectedX and expectedY >= 0 a
// picture of another size is refused before its pixels are decoded.
bool readMaskPNG(const std::string& fileName, FIELD_2D& out, std::string& error, int expectedX = -1,
                 int expectedY = -1);

#endif

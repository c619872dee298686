#include "VOLUME_MONTAGE.h"

#include <cmath>
#include <limits>

MONTAGE_LAYOUT montageLayout(int w, int h, int d) {
  MONTAGE_LAYOUT layout;
  layout.w = w;
  layout.h = h;
  layout.d = d;
  // a gap of a few cells, so that the slices stand apart at any size
  layout.gap = std::max(1, std::max(w, std::max(h, d)) / 32);
  return layout;
}

namespace {

// Where each slice lies in the montage: its left column and its top row
// counted from the top.
void sliceOrigin(const MONTAGE_LAYOUT& m, SLICE slice, int& left, int& top) {
  left = slice == SLICE::YZ ? m.w + m.gap : 0;
  top = slice == SLICE::XZ ? m.h + m.gap : 0;
}

// The slice's width and height in cells.
void sliceSize(const MONTAGE_LAYOUT& m, SLICE slice, int& width, int& height) {
  width = slice == SLICE::YZ ? m.d : m.w;
  height = slice == SLICE::XZ ? m.d : m.h;
}

// The volume cell at column i, row j from the top, of a slice through (x, y, z).
void cellOf(SLICE slice, int i, int j, int& x, int& y, int& z) {
  switch (slice) {
    case SLICE::XY:
      x = i;
      y = j;
      break;
    case SLICE::XZ:
      x = i;
      z = j;
      break;
    case SLICE::YZ:
      z = i;
      y = j;
      break;
  }
}

void fillSlice(FIELD_2D& out, int left, int bottomRow, const MONTAGE_LAYOUT& m, SLICE slice, int x,
               int y, int z, const std::function<double(int, int, int)>& value) {
  int width = 0, height = 0;
  sliceSize(m, slice, width, height);
  for (int j = 0; j < height; j++) {
    for (int i = 0; i < width; i++) {
      int cx = x, cy = y, cz = z;
      cellOf(slice, i, j, cx, cy, cz);
      out(left + i, bottomRow - j) = static_cast<float>(value(cx, cy, cz));
    }
  }
}

}  // namespace

FIELD_2D volumeMontage(const MONTAGE_LAYOUT& m, int x, int y, int z,
                       const std::function<double(int, int, int)>& value) {
  FIELD_2D out(m.xRes(), m.yRes());
  out = std::numeric_limits<float>::quiet_NaN();
  for (SLICE slice : {SLICE::XY, SLICE::XZ, SLICE::YZ}) {
    int left = 0, top = 0;
    sliceOrigin(m, slice, left, top);
    fillSlice(out, left, m.yRes() - 1 - top, m, slice, x, y, z, value);
  }
  return out;
}

FIELD_2D volumeSlice(const MONTAGE_LAYOUT& m, SLICE slice, int x, int y, int z,
                     const std::function<double(int, int, int)>& value) {
  int width = 0, height = 0;
  sliceSize(m, slice, width, height);
  FIELD_2D out(width, height);
  fillSlice(out, 0, height - 1, m, slice, x, y, z, value);
  return out;
}

bool montageCellOf(const MONTAGE_LAYOUT& m, int cx, int cy, SLICE& slice, int& x, int& y, int& z) {
  const int fromTop = m.yRes() - 1 - cy;
  for (SLICE s : {SLICE::XY, SLICE::XZ, SLICE::YZ}) {
    int left = 0, top = 0, width = 0, height = 0;
    sliceOrigin(m, s, left, top);
    sliceSize(m, s, width, height);
    if (cx >= left && cx < left + width && fromTop >= top && fromTop < top + height) {
      slice = s;
      cellOf(s, cx - left, fromTop - top, x, y, z);
      return true;
    }
  }
  return false;
}

bool montageHoldsCell(const MONTAGE_LAYOUT& layout, int cx, int cy) {
  SLICE slice = SLICE::XY;
  int x = 0, y = 0, z = 0;
  return montageCellOf(layout, cx, cy, slice, x, y, z);
}

double spectrumPlaneValue(const REAL_FFT_3D& spectrum, int x, int y, int z) {
  const int w = spectrum.xRes(), h = spectrum.yRes(), d = spectrum.zRes();
  // shifted element x holds frequency x - W / 2, stored at (x - W / 2) mod W
  const int k = (x - w / 2 + w) % w;
  const int l = (y - h / 2 + h) % h;
  const int m = (z - d / 2 + d) % d;
  return std::abs(spectrum.at(k, l, m));
}

// Three orthogonal slices of a volume laid out side by side in one 2-D
// field, as the explorer shows a volume in a pane: the xy slice (at a
// depth z) top left, its rows y down from the top and its columns x; the
// xz slice (at a row y) below it, x along and z down; the yz slice (at a
// column x) right of it, z along and y down. So the xy and yz slices share
// their rows and the xy and xz slices their columns, as the slices of a
// NumPy array a[z, y, x] show: the xy slice is a[z], the xz slice a[:, y],
// the yz slice a[:, :, x].T. Cells between and beside them (a gap, and the
// corner below the yz slice) are NaN, missing.
//
// The same layout takes the spectrum: the planes through zero frequency
// of fftshift(fftn(a)), each parallel to its slice (spectrumPlaneValue).
#ifndef VOLUME_MONTAGE_H
#define VOLUME_MONTAGE_H

#include <functional>

#include "FIELD_2D.h"
#include "FIELD_3D.h"
#include "REAL_FFT_3D.h"

enum class SLICE { XY = 0, XZ = 1, YZ = 2 };

// The montage of a W x H x D volume: cells xRes() x yRes() of the 2-D
// field, row 0 at the bottom as FIELD_2D has it.
struct MONTAGE_LAYOUT {
  int w = 1, h = 1, d = 1;
  int gap = 1;
  int xRes() const { return w + gap + d; }
  int yRes() const { return h + gap + d; }
};

MONTAGE_LAYOUT montageLayout(int w, int h, int d);

// The montage of the slices through (x, y, z) of the cells value(x, y, z).
FIELD_2D volumeMontage(const MONTAGE_LAYOUT& layout, int x, int y, int z,
                       const std::function<double(int, int, int)>& value);

// One slice alone, as its part of the montage lies (rows from the top as
// above, row 0 of the field at the bottom).
FIELD_2D volumeSlice(const MONTAGE_LAYOUT& layout, SLICE slice, int x, int y, int z,
                     const std::function<double(int, int, int)>& value);

// The slice under cell (cx, cy) of the montage, and the volume cell it
// shows there: the two coordinates of its plane set, the third its own.
// False in a gap.
bool montageCellOf(const MONTAGE_LAYOUT& layout, int cx, int cy, SLICE& slice, int& x, int& y,
                   int& z);

// Whether cell (cx, cy) of the montage lies on a slice (not in a gap).
bool montageHoldsCell(const MONTAGE_LAYOUT& layout, int cx, int cy);

// The magnitude |F| of element (x, y, z) of fftshift(F), F the full
// spectrum: element x of the shifted axis is frequency x - W / 2.
double spectrumPlaneValue(const REAL_FFT_3D& spectrum, int x, int y, int z);

#endif

// The NumPy .npy reader of readFieldFile and the .npy writers. The reader
// takes header versions 1.0, 2.0 and 3.0 and a 2-D array (H, W) or a 3-D
// stack of T frames (T, H, W) of signed or unsigned integers of 1, 2, 4 or 8
// bytes or floats of 2, 4 or 8 bytes, in either byte order and in C or
// Fortran order; the values are kept as the file holds them. A stack's
// frame is read alone (its bytes found from the header, the others never
// read, so a stack larger than memory plays), and describe tells T, H, W from
// the header. Asked to (FIELD_READ_OPTIONS::volumeStacks), it reads a 4-D
// array (T, D, H, W) as the T * D frames of a stack of volumes, frame
// t * D + z, in either order. The file's first row is the top of the
// picture, the field's last row. Anything else (another shape, another dtype, a header that
// promises more than the file holds) is refused with what is wrong.
#ifndef NPY_FORMAT_H
#define NPY_FORMAT_H

#include <cstdio>
#include <string>
#include <vector>

#include "FIELD_FORMAT.h"
#include "FRAME_SOURCE.h"

const FIELD_FORMAT& npyFormat();

// The shape and element type ("float32") the .npy header of the request's
// file gives, whatever the shape; its cells are not read.
bool npyHeaderOf(const FIELD_FILE_REQUEST& request, std::vector<long long>& shape,
                 std::string& type, std::string& reason);

// Writes the field's values as a version 1.0 .npy of little-endian float32
// in C order, shape (height, width), the field's last row first.
bool writeNpy(FILE* file, const FIELD_2D& field, std::string& reason);

// Writes `frames` frames from `source` as one .npy of shape (T, H, W),
// little-endian float32 in C order, frame 0 first, each frame as writeNpy
// writes a field (its last row first).
bool writeNpyFrames(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason);
#endif

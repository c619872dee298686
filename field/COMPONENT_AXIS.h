// A vector field held in one dataset whose axis AXIS numbers its
// components: a (3, D, H, W) or (D, H, W, 3) array of a volume's (u, v, w),
// a (2, H, W) or (H, W, 2) one of a plane's (u, v). AXIS is an index of the
// array as np.load (h5py, netCDF4) gives it, from 0, or from the end when
// negative as numpy counts; or the name of the dimension the file's frames
// go along (a netCDF dimension, which is the reader's first axis). The
// other axes, in their order, are the field's (D, H, W) or (H, W): cell
// (x, y, z) of component c is a[c, z, y, x] with the components first.
// Only a NumPy array holds four axes here (VOLUME_FILE.h).
#ifndef COMPONENT_AXIS_H
#define COMPONENT_AXIS_H

#include <string>
#include <vector>

#include "FIELD_3D.h"

// Every component of `fileName` along `axis`, each a FIELD_3D of depth 1
// for a plane's; false with a message naming the file (the axis not one of
// its own, a dataset of fewer than three axes) and `components` untouched.
bool readComponentsAlongAxis(const std::string& fileName, const std::string& axis,
                             std::vector<FIELD_3D>& components, std::string& error);

#endif

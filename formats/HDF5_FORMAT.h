// The HDF5 reader of readFieldFile, through libhdf5; netCDF-4 files are
// HDF5 files and open the same way. FILE:/path/to/dataset names a dataset;
// without a path the file's one 2-D dataset is read, and a file with none
// or several is refused with the list of what it holds. Any integer or float
// type of either byte order is read as HDF5 converts it to float; datasets
// of other ranks are refused. The dataset's first row is the top of the
// picture: dataset row r of shape (H, W) becomes the field's row H-1-r.
#ifndef HDF5_FORMAT_H
#define HDF5_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& hdf5Format();

#endif

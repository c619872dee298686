// The HDF5 reader of readFieldFile, through libhdf5. netCDF-4 files are
// HDF5 files: those that bear netCDF's marks (the root's _NCProperties,
// dimension scales) go on to the netCDF reader (NETCDF_FORMAT.h), in the
// same child process, unless libnetcdf cannot open them; every other HDF5
// file is read here. FILE:/path/to/dataset names a dataset;
// without a path the file's one 2-D or 3-D dataset of numbers is read, and
// a file with none or several is refused with the list of what it holds
// and their shapes. A 2-D dataset (H, W) is one field; a 3-D one (T, H, W)
// is a stack of T frames, of which only the frame asked for is read, and
// describe() tells T, H and W from the dataspace alone. Any integer or
// float type of either byte order is read as float; datasets of other
// ranks are refused. The dataset's first row is the top of the picture:
// dataset row r of a frame (H, W) becomes the field's row H-1-r. libhdf5
// runs in a forked child process, so a file that crashes it is refused
// with the reason, and the caller lives on.
#ifndef HDF5_FORMAT_H
#define HDF5_FORMAT_H

#include <cstdio>
#include <mutex>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& hdf5Format();

// Held by whatever calls libhdf5 in this process (the reader's forks, the
// writer), which is not thread-safe as Debian builds it.
std::mutex& hdf5LibraryLock();

#endif

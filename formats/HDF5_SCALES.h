// The cell geometry of an HDF5 dataset from its dimension scales (h5py's
// dims[k].attach_scale; a file libnetcdf opens goes to the netCDF reader
// instead, which reads them as coordinate variables): the scales of its
// last two dimensions, 1-D numbers each with a units attribute, as
// CF_COORDINATES.h takes them; else the datasets its CF coordinates
// attribute names ("y x"), matched to the axes by their lengths. Inside the HDF5 reader; called in
// its forked child.
#ifndef HDF5_SCALES_H
#define HDF5_SCALES_H

#include <hdf5.h>

#include "CELL_GEOMETRY.h"

// Not sized when the dataset has no scales on those dimensions.
CELL_GEOMETRY hdf5ScaleGeometry(hid_t dataset, int rank, hsize_t width, hsize_t height);

#endif

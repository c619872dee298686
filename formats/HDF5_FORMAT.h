// The HDF5 reader of readFieldFile (not yet written).
#ifndef HDF5_FORMAT_H
#define HDF5_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& hdf5Format();

#endif

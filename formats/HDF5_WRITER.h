// The HDF5 writer: a field, or a stack of frames of one size, as the
// float32 dataset "/data" of a new HDF5 file, (H, W) or (T, H, W), each
// frame's last row first (the first row of a dataset is the top of the
// picture, as the HDF5 reader reads it): h5py's f["data"][...] gives the
// array back. The file is made in memory by libhdf5 and then written out,
// so it is held whole once while it is written.
#ifndef HDF5_WRITER_H
#define HDF5_WRITER_H

#include <cstdio>
#include <string>

#include "FRAME_SOURCE.h"

// `frames` frames from `source`, as a 3-D dataset when `stack`, else frame
// 0 as a 2-D one. False with the reason when a frame cannot be had or a
// write fails.
bool writeHdf5(FILE* file, int frames, bool stack, const FRAME_SOURCE& source, std::string& reason);

#endif

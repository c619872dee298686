// The netCDF reader of readFieldFile, through libnetcdf. Classic, 64-bit
// offset and CDF-5 files are known by their first bytes ("CDF" and 1, 2 or
// 5); netCDF-4 files are HDF5 files, and the HDF5 reader (HDF5_FORMAT.h)
// hands those that bear netCDF's marks to sendNetcdfField. FILE:VARIABLE
// names a variable (FILE:/group/variable in a netCDF-4 group); without it
// the file's one data variable of two or more dimensions is read, and a
// file with none or several is refused with the list of what it holds.
//
// The values are decoded as netCDF4-python decodes them by default
// (CF_DECODING.h): fill values and missing_value made missing, the valid
// range applied, then scale_factor and add_offset. A 2-D variable (H, W) is
// one field. Of a variable of more dimensions the dimension that is time
// (its coordinate variable's units "... since ...", or named time), else
// the first, holds the frames of a stack, its last two others the field;
// any other must have length 1. The variable's first row is the top of the
// picture, as the HDF5 reader has it: row r of a frame (H, W) becomes the
// field's row H-1-r. The info names the variable with its long_name and
// units, and says what the decoding applied. libnetcdf runs in a forked
// child process (FORKED_READER.h).
#ifndef NETCDF_FORMAT_H
#define NETCDF_FORMAT_H

#include <functional>
#include <string>

#include "FIELD_FORMAT.h"
#include "FORKED_READER.h"

const FIELD_FORMAT& netcdfFormat();

// Whether the values of the variable stored as the HDF5 dataset `datasetPath`
// (a netCDF-4 file's) are all there to read; false with the reason.
using NETCDF_STORAGE_CHECK =
    std::function<bool(const std::string& datasetPath, std::string& reason)>;

// In a reader's forked child: the request's file opened with libnetcdf, the
// variable chosen, its layout and (with `withCells`) the request's frame
// sent, or a refusal. False, with nothing sent and the reason in
// `openFailure`, when libnetcdf cannot open the file at all.
bool sendNetcdfField(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel,
                     const NETCDF_STORAGE_CHECK& storageSound, std::string& openFailure);

#endif

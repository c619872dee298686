// libFuzzer target for the netCDF reader: arbitrary bytes that start as a
// netCDF classic, 64-bit offset or CDF-5 file, or as an HDF5 file (netCDF-4
// files are), go through readFieldFile, which reads them with libnetcdf in
// a forked child; an HDF5 file libnetcdf cannot open is read as HDF5.
#include "HDF5_FORMAT.h"
#include "NETCDF_FORMAT.h"
#include "fuzz_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFileReader({&netcdfFormat(), &hdf5Format()}, {"netCDF", "HDF5"}, data, size);
  return 0;
}

// libFuzzer target for the HDF5 reader: arbitrary bytes that start with the
// HDF5 signature go through readFieldFile, which reads them with libhdf5, or
// with libnetcdf those that bear netCDF-4's marks.
#include "HDF5_FORMAT.h"
#include "fuzz_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFileReader({&hdf5Format()}, {"HDF5", "netCDF-4"}, data, size);
  return 0;
}

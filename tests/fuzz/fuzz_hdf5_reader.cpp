// libFuzzer target for the HDF5 reader: arbitrary bytes that start with the
// HDF5 signature go through readFieldFile, which reads them with libhdf5.
#include "HDF5_FORMAT.h"
#include "fuzz_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFileReader(hdf5Format(), "HDF5", data, size);
  return 0;
}

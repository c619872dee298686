// libFuzzer target for the FITS reader: arbitrary bytes that start as a FITS
// file go through readFieldFile, which reads them with cfitsio.
#include "FITS_FORMAT.h"
#include "fuzz_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFileReader({&fitsFormat()}, {"FITS"}, data, size);
  return 0;
}

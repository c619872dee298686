// The body of the fuzz targets for the readers that open files by name
// (cfitsio, libhdf5, libnetcdf): the fuzzer's bytes go into a temporary file
// that readFieldFile reads. A refusal must leave the field untouched and
// name the file; an accepted file must give a consistent field of the
// format's kind.
#ifndef FUZZ_FILE_READER_H
#define FUZZ_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FIELD_FORMAT.h"

// Inputs none of `formats` identifies are skipped: the other readers have
// their own targets. info.format must start with one of `formatNames`.
void fuzzFileReader(const std::vector<const FIELD_FORMAT*>& formats,
                    const std::vector<std::string>& formatNames, const uint8_t* data, size_t size);

#endif

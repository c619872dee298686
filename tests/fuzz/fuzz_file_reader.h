// The body of the fuzz targets for the readers that open files by name
// (cfitsio, libhdf5): the fuzzer's bytes go into a temporary file that
// readFieldFile reads. A refusal must leave the field untouched and name the
// file; an accepted file must give a consistent field of the format's kind.
#ifndef FUZZ_FILE_READER_H
#define FUZZ_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "FIELD_FORMAT.h"

// Inputs `format` does not identify are skipped: the other readers have
// their own targets. `formatName` is what info.format must say.
void fuzzFileReader(const FIELD_FORMAT& format, const std::string& formatName, const uint8_t* data,
                    size_t size);

#endif

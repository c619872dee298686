// fuzzFileReader: one temporary file per process, rewritten for every input
// and removed at exit.
#include "fuzz_file_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "fuzz_check.h"
#include "shared_coverage.h"

namespace {

std::string& inputFile() {
  static std::string name;
  return name;
}

void removeInputFile() {
  ::unlink(inputFile().c_str());
}

// The file the inputs are written to, made on first use.
const std::string& inputFileName() {
  if (inputFile().empty()) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr ? folder : "/tmp") + "/fuzz-input-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    require(descriptor >= 0, "a temporary file can be made");
    ::close(descriptor);
    inputFile() = pattern;
    std::atexit(removeInputFile);
  }
  return inputFile();
}

}  // namespace

// cfitsio and libhdf5 ask calloc and malloc for what a broken header says
// and handle the null they get for an impossible size; AddressSanitizer
// would abort there instead of returning null as the C library does.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

// libhdf5 leaks a few hundred bytes inside itself on some broken files it
// still opens; the reader's own handles are all closed (checked by counting
// the file's open objects).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libhdf5_serial.so\n";
}

void fuzzFileReader(const std::vector<const FIELD_FORMAT*>& formats,
                    const std::vector<std::string>& formatNames, const uint8_t* data, size_t size) {
  const size_t head = size < kFieldFileHeadBytes ? size : kFieldFileHeadBytes;
  if (std::none_of(formats.begin(), formats.end(),
                   [&](const FIELD_FORMAT* format) { return format->identifies(data, head); })) {
    return;
  }
  addScientificFormats();
  // the HDF5 and netCDF readers read in a forked child, whose coverage must count
  shareCoverageWithChildren();
  const std::string& name = inputFileName();
  FILE* file = std::fopen(name.c_str(), "wb");
  require(file != nullptr, "the temporary file opens");
  require(std::fwrite(data, 1, size, file) == size, "the input is written whole");
  require(std::fclose(file) == 0, "the temporary file closes");

  LOADED_FIELD loaded;
  loaded.cells = startingField();
  loaded.info.format = "untouched";
  // A field of more than a few hundred thousand cells is refused by the
  // memory check: the reader rightly allocates what a header promises, and
  // the fuzzer would only report its own memory limit.
  FIELD_READ_OPTIONS options;
  options.bytesPerCell = 1 << 16;
  std::string error;
  if (!readFieldFile(name, loaded, error, options)) {
    const std::string start = " Cannot read " + name + ": ";
    require(error.size() > start.size() && error.compare(0, start.size(), start) == 0,
            "a refusal names the file and says why");
    require(loaded.info.format == "untouched", "a refused input leaves the info alone");
    error += "\n";
    requireRefused(loaded.cells, error);
    return;
  }
  requireConsistent(loaded.cells, false);
  require(loaded.cells.totalCells() > 0, "an accepted file has cells");
  require(std::any_of(formatNames.begin(), formatNames.end(),
                      [&](const std::string& name) {
                        return loaded.info.format.compare(0, name.size(), name) == 0;
                      }),
          "an accepted file is of the format read");
  require(loaded.info.missingCells >= 0 && loaded.info.missingCells < loaded.cells.totalCells(),
          "an accepted file has a finite cell");
}

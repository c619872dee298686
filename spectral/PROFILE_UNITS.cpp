/*
 * Splices the two unit columns into the finished text of profileCsv, line by line, instead of
 * formatting the rows again, so the original columns stay byte for byte the same.
 */
#include "PROFILE_UNITS.h"

#include <cerrno>
#include <cmath>
#include <cstring>

std::string profileCsvInUnits(const std::vector<PROFILE_BIN>& bins, const CELL_GEOMETRY& geometry) {
  const std::string plain = profileCsv(bins);
  if (!geometry.sized) {
    return plain;
  }
  const std::string unit = unitToken(geometry.unit);
  std::string csv;
  csv.reserve(plain.size() + 32 * (bins.size() + 1));
  size_t start = 0;
  for (size_t line = 0; start < plain.size(); line++) {
    // A newline is always found, since profileCsv ends every line with one, the last included.
    const size_t end = plain.find('\n', start);
    csv.append(plain, start, end - start);
    if (line == 0) {
      csv += ",frequency_per_" + unit + ",wavelength_" + unit;
    } else {
      // the bins lie one a line after the header
      const PROFILE_BIN& bin = bins[line - 1];
      char extra[80];
      if (std::isinf(bin.period)) {
        std::snprintf(extra, sizeof(extra), ",%.12g,inf", bin.radius);
      } else {
        std::snprintf(extra, sizeof(extra), ",%.12g,%.12g", bin.radius, bin.period);
      }
      // A line with no anisotropy already ends in a comma, so its empty field survives:
      // "1,0.25,4,8,3," becomes "1,0.25,4,8,3,,0.25,4".
      csv += extra;
    }
    csv += "\n";
    start = end + 1;
  }
  return csv;
}

bool writeProfileCsvInUnits(FILE* file, const std::vector<PROFILE_BIN>& bins,
                            const CELL_GEOMETRY& geometry, std::string& reason) {
  return writeCsvText(file, profileCsvInUnits(bins, geometry), reason);
}

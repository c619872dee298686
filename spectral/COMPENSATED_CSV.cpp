#include "COMPENSATED_CSV.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "POWER_LAW_FIT.h"

std::string compensatedProfileCsv(const std::vector<PROFILE_BIN>& bins, double k) {
  return withCompensatedPower(profileCsv(bins), bins, k);
}

std::string withCompensatedPower(const std::string& plain, const std::vector<PROFILE_BIN>& bins,
                                 double k) {
  // the profile's own lines, whatever columns they hold, each given one more
  const std::vector<double> compensated = compensatedPower(bins, k);
  std::string text;
  text.reserve(plain.size() + 24 * (bins.size() + 1));
  size_t start = 0;
  size_t line = 0;
  while (start < plain.size()) {
    const size_t end = plain.find('\n', start);
    text.append(plain, start, end - start);
    if (line == 0) {
      text += ",compensated_power";
    } else if (line - 1 < compensated.size() && std::isfinite(compensated[line - 1])) {
      char value[40];
      std::snprintf(value, sizeof(value), ",%.12g", compensated[line - 1]);
      text += value;
    } else {
      // A value that is not finite, or a line past the last bin, gets an empty field, so each row
      // keeps the header's column count.
      text += ",";
    }
    text += '\n';
    start = end + 1;
    line++;
  }
  return text;
}

bool writeCompensatedProfileCsv(FILE* file, const std::vector<PROFILE_BIN>& bins, double k,
                                std::string& reason) {
  return writeCsvText(file, compensatedProfileCsv(bins, k), reason);
}

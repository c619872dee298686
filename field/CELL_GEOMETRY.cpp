/*
 * Builds, prints and parses the physical geometry of a field's cells. The option parser and the
 * sidecar reader both fill a CELL_GEOMETRY only after the whole input has passed; a failed option
 * leaves the caller's geometry as it was, and an unreadable sidecar changes only its refused text.
 * geometryText and geometryFromText are two halves of one line format, so a key added to one must
 * be added to the other. Unit names are checked against a single table, which also gives the
 * factors to metres.
 */
#include "CELL_GEOMETRY.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Seventeen significant digits bring a double back exactly when the text form is read again.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// Few digits for a person.
std::string shortNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.6g", value);
  return text;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone must leave here: substr would throw on a start of npos.
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct KNOWN_UNIT {
  const char* name;
  double metres;  // 0: an angle
};

// Names are matched with their case, so "Mpc" is known and "mpc" is not. The refusal message in
// parseCellSizeOption spells this list out itself and must change with it.
const KNOWN_UNIT kUnits[] = {
    {"nm", 1e-9},
    {"um", 1e-6},
    {"mm", 1e-3},
    {"cm", 1e-2},
    {"m", 1},
    {"km", 1e3},
    {"au", 1.495978707e11},
    {"pc", 3.0856775814913673e16},
    {"kpc", 3.0856775814913673e19},
    {"Mpc", 3.0856775814913673e22},
    {"deg", 0},
    {"arcmin", 0},
    {"arcsec", 0},
    {"rad", 0},
};

bool knownUnit(const std::string& unit) {
  for (const KNOWN_UNIT& known : kUnits) {
    if (unit == known.name) {
      return true;
    }
  }
  return false;
}

// A size at the start of `text`: a finite number above 0; `end` after it.
bool sizeAt(const std::string& text, size_t start, double& value, size_t& end) {
  const char* begin = text.c_str() + start;
  char* stop = nullptr;
  // strtod sets errno only on failure, so an older ERANGE has to be cleared first.
  errno = 0;
  value = std::strtod(begin, &stop);
  if (stop == begin || errno == ERANGE) {
    return false;
  }
  // The end is an index into the whole text, so the caller goes on from there: in "0.1um" it is 3,
  // the 'u'.
  end = start + static_cast<size_t>(stop - begin);
  return true;
}

}  // namespace

CELL_GEOMETRY cellsOfSize(double dx, double dy, const std::string& unit,
                          const std::string& source) {
  CELL_GEOMETRY geometry;
  geometry.sized = true;
  geometry.dx = dx;
  geometry.dy = dy;
  geometry.axes[0][0] = dx;
  geometry.axes[1][1] = dy;
  geometry.unit = unit;
  geometry.source = source;
  return geometry;
}

void cellPosition(const CELL_GEOMETRY& geometry, double x, double y, double& px, double& py) {
  px = geometry.originX + geometry.axes[0][0] * x + geometry.axes[0][1] * y;
  py = geometry.originY + geometry.axes[1][0] * x + geometry.axes[1][1] * y;
}

std::string unitToken(const std::string& unit) {
  if (unit.empty()) {
    return "unit";
  }
  std::string token = unit;
  for (char& c : token) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Plain ASCII ranges keep the result independent of the locale. "km/s" becomes "km_s", and a
    // character of several bytes gives one '_' for each byte.
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_')) {
      c = '_';
    }
  }
  return token;
}

// Tests run on a lower-cased copy while the trimmed original is kept for the fallback, so an
// unrecognised unit such as "Mpc" keeps its capitals.
std::string shortUnit(const std::string& unit) {
  const std::string text = trimmed(unit);
  std::string lower;
  for (char c : text) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // CF's words for longitude and latitude, and FITS's
  if (lower.compare(0, 6, "degree") == 0 || lower == "deg") {
    return "deg";
  }
  if (lower == "micron" || lower == "microns" || text == "\xc2\xb5m" || text == "\xce\xbcm") {
    return "um";
  }
  // a metric length spelt out: "kilometres", "meter", "micrometers"
  if (lower.size() > 1 && lower.back() == 's') {
    // Only the copy loses its plural: "pixels" still comes back as "pixels".
    lower.pop_back();
  }
  static const char* const kPrefixes[][2] = {{"nano", "n"},  {"micro", "u"}, {"milli", "m"},
                                             {"centi", "c"}, {"kilo", "k"},  {"", ""}};
  for (const char* spelling : {"meter", "metre"}) {
    const std::string word = spelling;
    if (lower.size() < word.size() ||
        lower.compare(lower.size() - word.size(), word.size(), word) != 0) {
      continue;
    }
    // What stands before the metre word must be a whole known prefix: "kilometres" leaves "kilo"
    // and gives "km", "meter" leaves "" and gives "m", while "decimeter" matches none and is
    // returned as written.
    const std::string prefix = lower.substr(0, lower.size() - word.size());
    for (const auto& known : kPrefixes) {
      if (prefix == known[0]) {
        return std::string(known[1]) + "m";
      }
    }
  }
  return text;
}

// An angle and an unknown unit both give 0, so a caller must test for 0 before scaling by the
// result.
double metresPer(const std::string& unit) {
  for (const KNOWN_UNIT& known : kUnits) {
    if (unit == known.name) {
      return known.metres;
    }
  }
  return 0;
}

// For "2.5:1km" the first size ends at index 3, the ':', the second at 5, and the remaining "km"
// is the unit: dx 2.5, dy 1.
bool parseCellSizeOption(const std::string& text, CELL_GEOMETRY& geometry, std::string& reason) {
  const std::string usage = "expected DX[:DY][UNIT], each size a number above 0 (2.5:1km, 0.1um)";
  double dx = 0;
  double dy = 0;
  size_t at = 0;
  if (!sizeAt(text, 0, dx, at)) {
    reason = "'" + text + "' does not start with a size: " + usage;
    return false;
  }
  // A single size makes square cells; a second one after ':' overwrites dy.
  dy = dx;
  if (at < text.size() && text[at] == ':') {
    if (!sizeAt(text, at + 1, dy, at)) {
      reason = "'" + text + "' has no size after ':': " + usage;
      return false;
    }
  }
  // strtod also takes signs, "inf" and "nan", so the range is checked here; NaN fails the
  // comparison too.
  if (!(std::isfinite(dx) && dx > 0) || !(std::isfinite(dy) && dy > 0)) {
    reason = "'" + text + "' gives a size that is not a finite number above 0: " + usage;
    return false;
  }
  const std::string unit = text.substr(at);
  if (!unit.empty() && !knownUnit(unit)) {
    reason = "'" + text + "' gives the unit '" + unit +
             "', not one of nm um mm cm m km au pc kpc Mpc deg arcmin arcsec rad";
    return false;
  }
  geometry = cellsOfSize(dx, dy, unit, "--cell-size");
  return true;
}

std::string cellSizeWords(const CELL_GEOMETRY& geometry) {
  if (!geometry.sized) {
    return "";
  }
  const std::string unit = geometry.unit.empty() ? "" : " " + geometry.unit;
  return shortNumber(geometry.dx) + " x " + shortNumber(geometry.dy) + unit + " (" +
         geometry.source + ")";
}

std::string geometryText(const CELL_GEOMETRY& geometry) {
  // A geometry without a size still has text when it was refused, so the reason survives the trip.
  if (!geometry.sized && geometry.refused.empty()) {
    return "";
  }
  std::string text;
  if (geometry.sized) {
    text += "size " + number(geometry.dx) + " " + number(geometry.dy) + "\n";
    // An empty unit is written as the key and a space, which reads back as an empty value.
    text += "unit " + geometry.unit + "\n";
    text += "source " + geometry.source + "\n";
    text += "origin " + number(geometry.originX) + " " + number(geometry.originY) + "\n";
    text += "axes " + number(geometry.axes[0][0]) + " " + number(geometry.axes[0][1]) + " " +
            number(geometry.axes[1][0]) + " " + number(geometry.axes[1][1]) + "\n";
    // the names are parted by a space: none within them
    text += "names " + unitToken(geometry.xName) + " " + unitToken(geometry.yName) + "\n";
  }
  if (!geometry.refused.empty()) {
    text += "refused " + geometry.refused + "\n";
  }
  if (!geometry.celestialHeader.empty()) {
    text += "celestial " + geometry.celestialHeader + "\n";
  }
  return text;
}

bool geometryFromText(const std::string& text, CELL_GEOMETRY& geometry, std::string& reason) {
  // Lines are gathered in a fresh geometry, so a bad line halfway leaves the caller's untouched
  // and keys that are absent keep their defaults.
  CELL_GEOMETRY read;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      continue;
    }
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    // The value is all that follows the first space, so a source or a refusal may hold spaces
    // itself.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    std::istringstream numbers(value);
    bool sound = true;
    if (key == "size") {
      sound = static_cast<bool>(numbers >> read.dx >> read.dy) && std::isfinite(read.dx) &&
              std::isfinite(read.dy) && read.dx > 0 && read.dy > 0;
      // Set even for a bad size, which does no harm since the line is then refused before anything
      // is handed over.
      read.sized = true;
    } else if (key == "unit") {
      read.unit = value;
    } else if (key == "source") {
      read.source = value;
    } else if (key == "origin") {
      sound = static_cast<bool>(numbers >> read.originX >> read.originY);
    } else if (key == "axes") {
      sound = static_cast<bool>(numbers >> read.axes[0][0] >> read.axes[0][1] >> read.axes[1][0] >>
                                read.axes[1][1]);
    } else if (key == "names") {
      sound = static_cast<bool>(numbers >> read.xName >> read.yName);
    } else if (key == "refused") {
      read.refused = value;
    } else if (key == "celestial") {
      read.celestialHeader = value;
    } else {
      sound = false;
    }
    if (!sound) {
      reason = "the cell size's line '" + line + "' is not one it can read";
      return false;
    }
  }
  geometry = read;
  return true;
}

std::string geometrySidecarName(const std::string& dataFile) {
  return dataFile + ".cells";
}

void takeGeometrySidecar(const std::string& dataFile, CELL_GEOMETRY& geometry) {
  // What the data file itself said wins over the sidecar, a refusal as much as a size.
  if (geometry.sized || !geometry.refused.empty()) {
    return;
  }
  const std::string name = geometrySidecarName(dataFile);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // A sidecar that cannot be opened counts as none, and the geometry stays as it is.
  if (file == nullptr) {
    return;
  }
  std::string text;
  char buffer[4096];
  size_t got = 0;
  // a sidecar is a few lines; a longer file is not one
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (1 << 20)) {
    text.append(buffer, got);
  }
  std::fclose(file);
  std::string reason;
  CELL_GEOMETRY read;
  // The length is tested first, so an overlong file is never parsed and its reason stays empty,
  // which selects "too long" below.
  if (text.size() >= (1 << 20) || !geometryFromText(text, read, reason)) {
    geometry.refused = "the sidecar " + name + " cannot be read (" +
                       (reason.empty() ? "too long" : reason) + "): no cell size";
    return;
  }
  if (read.sized) {
    read.source += ", kept in " + name;
  }
  // A sidecar holding only a refusal is taken over as well, passing its reason on.
  geometry = read;
}

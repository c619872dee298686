/*
 * Reads a cell geometry out of the current HDU's header and writes one back. The reader gathers a
 * 2 x 2 matrix from CD, or else from CDELT and PC, takes the cell's sides from its columns, brings
 * the second axis to the first one's unit and works out the world position of cell (0, 0). A
 * celestial image also carries its header text along; the writer copies the cards of the first two
 * axes from that text, and builds a linear WCS for other sized geometries. Lookups keep a status
 * of their own, so a missing keyword is no error, while writes share the caller's.
 */
#include "FITS_WCS.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The caller sets the default in `value` beforehand and keeps it when the keyword is missing; the
// failed lookup's message is cleared from cfitsio's stack.
bool numberKey(fitsfile* file, const std::string& key, double& value) {
  int status = 0;
  if (fits_read_key(file, TDOUBLE, key.c_str(), &value, nullptr, &status) != 0) {
    fits_clear_errmsg();
    return false;
  }
  return std::isfinite(value);
}

// A missing keyword and a blank one both come back empty, so callers need one test for the two.
std::string textKey(fitsfile* file, const std::string& key) {
  char value[FLEN_VALUE] = {0};
  int status = 0;
  if (fits_read_key(file, TSTRING, key.c_str(), value, nullptr, &status) != 0) {
    fits_clear_errmsg();
    return "";
  }
  std::string text = value;
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// A celestial axis type: the first four letters name a longitude or a
// latitude, a projection follows ("RA---TAN", "DEC--SIN", "GLON-CAR").
bool celestialType(const std::string& type) {
  // A bare "RA" has no projection and stays a linear axis.
  if (type.size() < 8 || type[4] != '-') {
    return false;
  }
  const std::string head = type.substr(0, 4);
  return head == "RA--" || head == "DEC-" || head == "GLON" || head == "GLAT" || head == "ELON" ||
         head == "ELAT" || head == "SLON" || head == "SLAT";
}

// The name a readout gives an axis: "RA", "x"; spaces, which the geometry's
// text form parts names by, as '_'.
std::string axisName(const std::string& type, const char* fallback) {
  // Without a '-' find gives npos and the whole type is kept.
  std::string name = type.substr(0, type.find('-'));
  if (name.empty()) {
    return fallback;
  }
  for (char& c : name) {
    c = c == ' ' ? '_' : c;
  }
  return name;
}

// The header as wcslib reads it: 80-character cards, no comments kept out.
std::string headerCards(fitsfile* file) {
  char* header = nullptr;
  int keys = 0;
  int status = 0;
  if (fits_hdr2str(file, 0, nullptr, 0, &header, &keys, &status) != 0) {
    fits_clear_errmsg();
    return "";
  }
  // Copied first, because cfitsio allocated the buffer and takes it back below.
  std::string text(header, std::strlen(header));
  int freed = 0;
  fits_free_memory(header, &freed);
  return text;
}

// Whether a keyword (8 characters, padded) belongs to the WCS of the image's
// first two axes: a saved plane gets those, not a cube's third axis's.
bool planeWcsCard(const std::string& padded) {
  const std::string key = padded.substr(0, padded.find_last_not_of(' ') + 1);
  auto planeAxis = [](char c) { return c == '1' || c == '2'; };
  for (const char* indexed : {"CTYPE", "CRPIX", "CRVAL", "CDELT", "CUNIT"}) {
    const size_t n = std::strlen(indexed);
    // The exact length keeps out "CRPIX12" and "CRPIX1A", which start like "CRPIX1".
    if (key.size() == n + 1 && key.compare(0, n, indexed) == 0) {
      return planeAxis(key[n]);
    }
  }
  // CDi_j, PCi_j, PVi_m
  if (key.size() >= 5 &&
      (key.compare(0, 2, "CD") == 0 || key.compare(0, 2, "PC") == 0 ||
       key.compare(0, 2, "PV") == 0) &&
      key[3] == '_') {
    // In PVi_m only i is an axis, m numbers a parameter: "PV2_3" is kept, "CD1_3" is not.
    return planeAxis(key[2]) && (key.compare(0, 2, "PV") == 0 || planeAxis(key[4]));
  }
  for (const char* whole : {"LONPOLE", "LATPOLE", "RADESYS", "EQUINOX"}) {
    if (key == whole) {
      return true;
    }
  }
  return false;
}

}  // namespace

CELL_GEOMETRY fitsGeometry(fitsfile* file) {
  CELL_GEOMETRY geometry;
  // Row i is a world axis, column j a pixel axis.
  double matrix[2][2] = {{0, 0}, {0, 0}};
  bool cd = false;
  for (int i = 0; i < 2; i++) {
    for (int j = 0; j < 2; j++) {
      double value = 0;
      if (numberKey(file, "CD" + std::to_string(i + 1) + "_" + std::to_string(j + 1), value)) {
        matrix[i][j] = value;
        // One CD element is enough to choose this form; those missing stay 0.
        cd = true;
      }
    }
  }
  std::string words;
  if (cd) {
    words = "FITS CD matrix";
  } else {
    double cdelt[2] = {1, 1};
    bool given = false;
    for (int i = 0; i < 2; i++) {
      // The lookup stands before the ||: the other way round, a CDELT1 found would skip reading
      // CDELT2.
      given = numberKey(file, "CDELT" + std::to_string(i + 1), cdelt[i]) || given;
    }
    if (!given) {
      return geometry;
    }
    words = "FITS CDELT";
    for (int i = 0; i < 2; i++) {
      for (int j = 0; j < 2; j++) {
        double pc = i == j ? 1 : 0;
        if (numberKey(file, "PC" + std::to_string(i + 1) + "_" + std::to_string(j + 1), pc)) {
          words = "FITS CDELT with PC";
        }
        matrix[i][j] = cdelt[i] * pc;
      }
    }
  }
  // A step of one cell along a row moves both world axes, so its size is the column's length: 0.3
  // and 0.4 give 0.5. Signs are lost here and live on in `axes`.
  const double dx = std::hypot(matrix[0][0], matrix[1][0]);
  const double dy = std::hypot(matrix[0][1], matrix[1][1]);
  // Finite keywords can still overflow when multiplied, hence the isfinite tests.
  if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
    geometry.refused = "the WCS gives a cell of no size: no cell size, frequency units refused";
    return geometry;
  }
  const std::string type1 = textKey(file, "CTYPE1");
  const std::string type2 = textKey(file, "CTYPE2");
  double crpix[2] = {0, 0};
  double crval[2] = {0, 0};
  for (int i = 0; i < 2; i++) {
    numberKey(file, "CRPIX" + std::to_string(i + 1), crpix[i]);
    numberKey(file, "CRVAL" + std::to_string(i + 1), crval[i]);
  }
  std::string unit = shortUnit(textKey(file, "CUNIT1"));
  std::string unit2 = shortUnit(textKey(file, "CUNIT2"));
  const bool celestial = celestialType(type1) && celestialType(type2);
  if (celestial) {
    // wcslib's default for celestial axes
    unit = unit.empty() ? "deg" : unit;
    unit2 = unit2.empty() ? "deg" : unit2;
  }
  // The geometry has one unit for both axes. With 1 from metresPer for CUNIT2 and 1000 for CUNIT1,
  // rowScale is 0.001.
  double rowScale = 1;
  if (unit2 != unit) {
    const double from = metresPer(unit2);
    const double to = metresPer(unit);
    if (from == 0 || to == 0) {
      geometry.refused = "CUNIT1 is '" + unit + "' and CUNIT2 '" + unit2 +
                         "': no cell size, frequency units refused";
      return geometry;
    }
    rowScale = from / to;
  }
  // This replaces the whole geometry, so axes, origin and names have to be set after it.
  geometry = cellsOfSize(dx, dy * rowScale, unit, words + (celestial ? ", " + type1 : ""));
  // FITS pixel p of axis j is the field's cell p - 1: world = CRVAL + M (cell + 1 - CRPIX)
  for (int i = 0; i < 2; i++) {
    const double scale = i == 1 ? rowScale : 1;
    geometry.axes[i][0] = matrix[i][0] * scale;
    geometry.axes[i][1] = matrix[i][1] * scale;
  }
  // With CRVAL 10, a step of 2, CRPIX 3 and no rotation, cell 0 lies at 10 + 2 * (1 - 3) = 6.
  geometry.originX = crval[0] + matrix[0][0] * (1 - crpix[0]) + matrix[0][1] * (1 - crpix[1]);
  geometry.originY =
      (crval[1] + matrix[1][0] * (1 - crpix[0]) + matrix[1][1] * (1 - crpix[1])) * rowScale;
  geometry.xName = axisName(type1, "x");
  geometry.yName = axisName(type2, "y");
  if (celestial) {
    geometry.celestialHeader = headerCards(file);
  }
  return geometry;
}

// With an error already in `status` nothing is written and that error is returned.
int writeFitsGeometry(fitsfile* file, const CELL_GEOMETRY& geometry, int& status) {
  if (!geometry.sized || status != 0) {
    return status;
  }
  if (!geometry.celestialHeader.empty()) {
    const std::string& cards = geometry.celestialHeader;
    // Cards have no separators, so the text is cut every 80 characters; a shorter tail is dropped.
    for (size_t at = 0; at + 80 <= cards.size(); at += 80) {
      const std::string card = cards.substr(at, 80);
      if (planeWcsCard(card.substr(0, 8))) {
        fits_write_record(file, card.c_str(), &status);
      }
    }
    return status;
  }
  // cell (0, 0) is pixel (1, 1): CRPIX 1 puts CRVAL there
  double crval[2] = {geometry.originX, geometry.originY};
  double crpix = 1;
  char type1[FLEN_VALUE];
  char type2[FLEN_VALUE];
  // Names are cut to 8 characters: "longitude" is written as "longitud".
  std::snprintf(type1, sizeof(type1), "%s", geometry.xName.substr(0, 8).c_str());
  std::snprintf(type2, sizeof(type2), "%s", geometry.yName.substr(0, 8).c_str());
  fits_write_key(file, TSTRING, "CTYPE1", type1, "axis along a row", &status);
  fits_write_key(file, TSTRING, "CTYPE2", type2, "axis up the rows", &status);
  for (int i = 0; i < 2; i++) {
    const std::string n = std::to_string(i + 1);
    double cdelt = i == 0 ? geometry.dx : geometry.dy;
    fits_write_key(file, TDOUBLE, ("CRPIX" + n).c_str(), &crpix, nullptr, &status);
    fits_write_key(file, TDOUBLE, ("CRVAL" + n).c_str(), &crval[i], nullptr, &status);
    fits_write_key(file, TDOUBLE, ("CDELT" + n).c_str(), &cdelt, "cell size", &status);
    for (int j = 0; j < 2; j++) {
      // Undoes the reader's CDELT * PC. A step of -0.1 has dx 0.1, so the sign goes into PC1_1 as
      // -1.
      double pc = geometry.axes[i][j] / cdelt;
      // Elements equal to the identity's are left out, as the reader assumes them.
      if (pc != (i == j ? 1.0 : 0.0)) {
        fits_write_key(file, TDOUBLE, ("PC" + n + "_" + std::to_string(j + 1)).c_str(), &pc,
                       nullptr, &status);
      }
    }
    // Both axes get the same CUNIT, as the reader has already converted the second.
    if (!geometry.unit.empty()) {
      char unit[FLEN_VALUE];
      std::snprintf(unit, sizeof(unit), "%s", geometry.unit.c_str());
      fits_write_key(file, TSTRING, ("CUNIT" + n).c_str(), unit, nullptr, &status);
    }
  }
  return status;
}

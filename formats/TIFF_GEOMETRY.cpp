/*
 * Turns a TIFF directory's tags into a cell geometry and back. On reading, tiffGeometry tries the
 * ImageDescription first as marked text, then as OME-XML, and turns to the resolution tags only
 * when neither gives a size or a refusal. On writing, setTiffGeometry fills the description and
 * the resolution tags together. Both work on the directory current in the TIFF handle, so the
 * caller selects the page first.
 */
#include "TIFF_GEOMETRY.h"

#include <cmath>
#include <cstdlib>

const char* const kTiffGeometryMark = "fieldviewer cell geometry";

namespace {

// The value of attribute `name` in the XML element that starts at `at`
// (up to its '>'); "" when absent.
std::string attributeOf(const std::string& xml, size_t at, const std::string& name) {
  const size_t end = xml.find('>', at);
  // Searching for the name with its '=' keeps PhysicalSizeX from matching PhysicalSizeXUnit.
  for (size_t found = xml.find(name + "=", at); found != std::string::npos && found < end;
       found = xml.find(name + "=", found + 1)) {
    // a whole attribute name, not the end of a longer one
    if (found > 0 && xml[found - 1] != ' ' && xml[found - 1] != '\t' && xml[found - 1] != '\n') {
      continue;
    }
    const size_t quote = found + name.size() + 1;
    if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\'')) {
      return "";
    }
    const size_t close = xml.find(xml[quote], quote + 1);
    return close == std::string::npos ? "" : xml.substr(quote + 1, close - quote - 1);
  }
  return "";
}

bool positiveNumber(const std::string& text, double& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be the number: "0.5" passes, "0.5 um" stops at the blank and is refused,
  // "1e999" turns infinite and is refused. `value` is overwritten even then.
  return *end == '\0' && std::isfinite(value) && value > 0;
}

CELL_GEOMETRY omeGeometry(const std::string& xml) {
  CELL_GEOMETRY geometry;
  const size_t pixels = xml.find("<Pixels");
  if (pixels == std::string::npos) {
    return geometry;
  }
  double dx = 0;
  double dy = 0;
  const bool hasX = positiveNumber(attributeOf(xml, pixels, "PhysicalSizeX"), dx);
  const bool hasY = positiveNumber(attributeOf(xml, pixels, "PhysicalSizeY"), dy);
  if (!hasX || !hasY) {
    return geometry;
  }
  // OME's default unit is the micrometre
  std::string unitX = attributeOf(xml, pixels, "PhysicalSizeXUnit");
  std::string unitY = attributeOf(xml, pixels, "PhysicalSizeYUnit");
  unitX = unitX.empty() ? "um" : shortUnit(unitX);
  unitY = unitY.empty() ? "um" : shortUnit(unitY);
  if (unitY != unitX) {
    const double from = metresPer(unitY);
    const double to = metresPer(unitX);
    // metresPer gives 0 for a unit that is no length, so such a unit passes only when both axes
    // share it.
    if (from == 0 || to == 0) {
      geometry.refused = "OME-XML gives PhysicalSizeX in " + unitX + " and PhysicalSizeY in " +
                         unitY + ": no cell size, frequency units refused";
      return geometry;
    }
    // Y is brought into X's unit: 500 nm beside um becomes 500 * 1e-9 / 1e-6 = 0.5.
    dy *= from / to;
  }
  return cellsOfSize(dx, dy, unitX, "OME-XML PhysicalSizeX, PhysicalSizeY");
}

// A length in the unit among nm .. m that shows it between 0.1 and 1000.
void readableLength(double metres, double& value, std::string& unit) {
  static const char* const kUnits[] = {"nm", "um", "mm", "m"};
  // Units grow, and the first value under 1000 wins: 8.47e-5 m is 84700 nm, then 84.7 um. From
  // 1000 m up the loop runs out and metres stay.
  for (const char* name : kUnits) {
    value = metres / metresPer(name);
    unit = name;
    if (value < 1000) {
      return;
    }
  }
}

CELL_GEOMETRY resolutionGeometry(TIFF* tiff) {
  CELL_GEOMETRY geometry;
  float xResolution = 0;
  float yResolution = 0;
  uint16_t unit = RESUNIT_NONE;
  // The unit is read with its default because a file may leave that tag out; libtiff then answers
  // inch.
  if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) ||
      !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
    return geometry;
  }
  if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) {
    return geometry;
  }
  if (!(std::isfinite(xResolution) && xResolution > 0 && std::isfinite(yResolution) &&
        yResolution > 0)) {
    geometry.refused = "the resolution tags give no size: no cell size, frequency units refused";
    return geometry;
  }
  const double metresPerUnit = unit == RESUNIT_INCH ? 0.0254 : 0.01;
  double dx = 0;
  std::string name;
  readableLength(metresPerUnit / xResolution, dx, name);
  // Y takes the unit chosen for X, since a geometry has one unit for both sides.
  const double dy = metresPerUnit / yResolution / metresPer(name);
  return cellsOfSize(dx, dy, name,
                     std::string("TIFF XResolution, YResolution per ") +
                         (unit == RESUNIT_INCH ? "inch" : "centimetre"));
}

}  // namespace

CELL_GEOMETRY tiffGeometry(TIFF* tiff) {
  const char* description = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr) {
    const std::string text = description;
    const std::string mark = std::string(kTiffGeometryMark) + "\n";
    if (text.compare(0, mark.size(), mark) == 0) {
      CELL_GEOMETRY geometry;
      std::string reason;
      // Marked text that does not parse is no error: `reason` is dropped and the other sources are
      // tried.
      if (geometryFromText(text.substr(mark.size()), geometry, reason)) {
        return geometry;
      }
    }
    const CELL_GEOMETRY ome = omeGeometry(text);
    // A refusal ends the search too, so the resolution tags cannot override what the OME-XML said.
    if (ome.sized || !ome.refused.empty()) {
      return ome;
    }
  }
  return resolutionGeometry(tiff);
}

bool setTiffGeometry(TIFF* tiff, const CELL_GEOMETRY& geometry) {
  if (!geometry.sized) {
    return true;
  }
  const std::string description = std::string(kTiffGeometryMark) + "\n" + geometryText(geometry);
  // resolution in pixels per centimetre for a length, per the unit for another
  const double metres = metresPer(geometry.unit);
  // For 0.5 um cells this is 0.01 / 1e-6 = 10000, giving 20000 pixels per centimetre. A unit that
  // is no length gives 1 / dx under RESUNIT_NONE, which resolutionGeometry passes over, so that
  // size is read back from the description alone.
  const double perCentimetre = metres > 0 ? 0.01 / metres : 1;
  const float xResolution = static_cast<float>(perCentimetre / geometry.dx);
  const float yResolution = static_cast<float>(perCentimetre / geometry.dy);
  return TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) &&
         TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xResolution) &&
         TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yResolution) &&
         TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                      static_cast<uint16_t>(metres > 0 ? RESUNIT_CENTIMETER : RESUNIT_NONE));
}

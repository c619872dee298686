/*
 * Turns cells and signed frequencies into words, radii and profile bins in the geometry's unit.
 * Cells without a size give empty text or fall back to pixels. profileAxisUnit, profileRadiusOf,
 * profileBinUnder and periodTickStep all branch on the same flag, so that the plot's axis, radii,
 * bins and ticks stay in one unit.
 */
#include "PHYSICAL_READOUT.h"

#include <cmath>
#include <cstdio>

#include "CELESTIAL_WCS.h"
#include "FREQUENCY.h"
#include "RADIAL_PROFILE.h"
#include "VOLUME_FREQUENCY.h"

namespace {

std::string unitName(const CELL_GEOMETRY& geometry) {
  return geometry.unit.empty() ? "units" : geometry.unit;
}

}  // namespace

std::string describePlace(const CELL_GEOMETRY& geometry, int x, int y) {
  if (!geometry.sized) {
    return "";
  }
  // A celestial header takes precedence over the linear axes, and when its conversion fails the
  // reason is shown instead of a linear position.
  if (!geometry.celestialHeader.empty()) {
    double longitude = 0;
    double latitude = 0;
    std::string reason;
    if (celestialPosition(geometry, x, y, longitude, latitude, reason)) {
      return "; " + celestialWords(geometry, longitude, latitude);
    }
    return "; no sky position (" + reason + ")";
  }
  double px = 0;
  double py = 0;
  cellPosition(geometry, x, y, px, py);
  const std::string unit = geometry.unit.empty() ? "" : " " + geometry.unit;
  char line[256];
  std::snprintf(line, sizeof(line), "; %s %.8g%s, %s %.8g%s", geometry.xName.c_str(), px,
                unit.c_str(), geometry.yName.c_str(), py, unit.c_str());
  return line;
}

std::string describePhysicalFrequency(const CELL_GEOMETRY& geometry, const FREQUENCY_READOUT& r,
                                      int xRes, int yRes) {
  if (!geometry.sized || xRes <= 0 || yRes <= 0) {
    return "";
  }
  // The index counts cycles across the whole field, so it is divided by the field's length: u = 10
  // over 100 cells of 2.5 km is 10 / 250 = 0.04 cycles/km.
  const double fx = r.u / (xRes * geometry.dx);
  const double fy = r.v / (yRes * geometry.dy);
  const double radius = std::hypot(fx, fy);
  const std::string unit = unitName(geometry);
  char line[256];
  // The zero frequency has no finite wavelength, so it gets its own words and 1 / radius is never
  // taken at 0.
  if (radius > 0) {
    std::snprintf(line, sizeof(line),
                  "; fx %.6g fy %.6g cycles/%s, radius %.6g cycles/%s, wavelength %.6g %s", fx, fy,
                  unit.c_str(), radius, unit.c_str(), 1 / radius, unit.c_str());
  } else {
    std::snprintf(line, sizeof(line), "; fx 0 fy 0 cycles/%s, wavelength inf %s", unit.c_str(),
                  unit.c_str());
  }
  return line;
}

std::string describeCellSize(const CELL_GEOMETRY& geometry) {
  if (geometry.sized) {
    return "cells " + cellSizeWords(geometry);
  }
  return geometry.refused;
}

std::string profileAxisUnit(const CELL_GEOMETRY& geometry) {
  return geometry.sized ? unitName(geometry) : "pixel";
}

double profileRadiusOf(const CELL_GEOMETRY& geometry, int u, int v, int w, int h) {
  if (!geometry.sized) {
    return frequencyRadius(u, v, w, h);
  }
  return std::hypot(u / (w * geometry.dx), v / (h * geometry.dy));
}

int profileBinUnder(const CELL_GEOMETRY& geometry, int u, int v, int w, int h) {
  if (!geometry.sized) {
    return profileBinOf(u, v, w, h);
  }
  CELL_SIZE cell;
  cell.x = geometry.dx;
  cell.y = geometry.dy;
  // The plane is treated as a volume one cell deep, hence the third index of 0 passed to shellOf.
  const VOLUME_FREQUENCIES frequencies(w, h, 1, cell);
  // the stored half holds (u, v) or its conjugate twin, in the same ring
  if (u < 0) {
    u = -u;
    v = -v;
  }
  // Negative v wraps to the upper rows: with h = 8, (-3, 2) is first mirrored to (3, -2) and then
  // looked up at row 6.
  return frequencies.shellOf(u, v < 0 ? v + h : v, 0);
}

double periodTickStep(const CELL_GEOMETRY& geometry) {
  return geometry.sized ? std::fmax(geometry.dx, geometry.dy) : 1;
}

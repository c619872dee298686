#include "PHYSICAL_READOUT.h"

#include <cmath>
#include <cstdio>

#include "CELESTIAL_WCS.h"

namespace {

std::string unitName(const CELL_GEOMETRY& geometry) {
  return geometry.unit.empty() ? "units" : geometry.unit;
}

}  // namespace

std::string describePlace(const CELL_GEOMETRY& geometry, int x, int y) {
  if (!geometry.sized) {
    return "";
  }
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
  const double fx = r.u / (xRes * geometry.dx);
  const double fy = r.v / (yRes * geometry.dy);
  const double radius = std::hypot(fx, fy);
  const std::string unit = unitName(geometry);
  char line[256];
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

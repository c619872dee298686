/*
 * Turns a cell's position into longitude and latitude with wcslib, and writes such a pair as text.
 * The header is parsed on the first request and kept in one static PARSED_WCS, so that further
 * requests with the same header go straight to wcsp2s. That cache is shared by the whole process,
 * and one mutex covers both the parsing and the conversion.
 */
#include "CELESTIAL_WCS.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include <wcslib/wcshdr.h>
#include <wcslib/wcs.h>

namespace {

// The last header parsed and its WCS: the readout asks for one cell after
// another of the same file.
struct PARSED_WCS {
  // The text `wcs` was parsed from, compared in full to tell whether the cache still serves.
  std::string header;
  int count = 0;
  wcsprm* wcs = nullptr;
  ~PARSED_WCS() { clear(); }
  void clear() {
    if (wcs != nullptr) {
      wcsvfree(&count, &wcs);
      wcs = nullptr;
    }
    count = 0;
    header.clear();
  }
};

std::mutex& wcsLock() {
  static std::mutex lock;
  return lock;
}

bool parse(PARSED_WCS& parsed, const std::string& header, std::string& reason) {
  // A header that failed is not remembered, so asking for it again parses it again.
  if (parsed.wcs != nullptr && parsed.header == header) {
    return true;
  }
  parsed.clear();
  // wcspih takes a pointer to non-const characters, so it gets a copy. A FITS card is 80
  // characters long, hence size / 80 cards.
  std::vector<char> cards(header.begin(), header.end());
  cards.push_back('\0');
  int rejected = 0;
  const int status = wcspih(cards.data(), static_cast<int>(header.size() / 80), WCSHDR_all, 0,
                            &rejected, &parsed.count, &parsed.wcs);
  if (status != 0 || parsed.count < 1) {
    parsed.clear();
    reason = "wcslib finds no WCS in the header";
    return false;
  }
  // wcsset works out which axes are celestial; an index below 0 means there is none. The first WCS
  // of the header is the one used.
  if (wcsset(parsed.wcs) != 0 || parsed.wcs->lng < 0 || parsed.wcs->lat < 0) {
    parsed.clear();
    reason = "wcslib finds no celestial axes in the header's WCS";
    return false;
  }
  parsed.header = header;
  return true;
}

// 10h40m12.3s / +12d03m04s
std::string sexagesimal(double value, bool hours) {
  // Fifteen degrees make an hour, and adding 24 before fmod brings small negative longitudes into
  // range: -15 degrees is -1 h, shown as 23h.
  double v = hours ? std::fmod(value / 15.0 + 24.0, 24.0) : value;
  const char* sign = "";
  if (!hours) {
    sign = v < 0 ? "-" : "+";
    v = std::fabs(v);
  }
  // rounded at the last digit shown, so that 59.999 s never shows as 60
  const double step = hours ? 0.1 / 3600 : 1.0 / 3600;
  v = std::round(v / step) * step;
  const int whole = static_cast<int>(v);
  const double minutes = (v - whole) * 60;
  // The tiny addition keeps a minute that came out a hair below a whole number; the seconds may
  // then fall just below 0, which fmax lifts back.
  const int m = static_cast<int>(minutes + 1e-9);
  const double seconds = std::fmax(0.0, (minutes - m) * 60);
  char text[48];
  if (hours) {
    // Rounding can reach 24 h, as 23h59m59.96s does; the remainder shows it as 00h.
    std::snprintf(text, sizeof(text), "%02dh%02dm%04.1fs", whole % 24, m, seconds);
  } else {
    std::snprintf(text, sizeof(text), "%s%02dd%02dm%02.0fs", sign, whole, m, seconds);
  }
  return text;
}

}  // namespace

bool celestialPosition(const CELL_GEOMETRY& geometry, double x, double y, double& longitude,
                       double& latitude, std::string& reason) {
  if (geometry.celestialHeader.empty()) {
    reason = "the cells have no celestial WCS";
    return false;
  }
  // Held until return, as another thread's header would free the wcsprm in use here.
  std::lock_guard<std::mutex> hold(wcsLock());
  static PARSED_WCS parsed;
  if (!parse(parsed, geometry.celestialHeader, reason)) {
    return false;
  }
  wcsprm* wcs = parsed.wcs;
  const size_t n = static_cast<size_t>(wcs->naxis);
  // Axes beyond the first two, such as a cube's frequency, stay at their pixel 1.
  std::vector<double> pixel(n, 1.0);
  std::vector<double> image(n);
  std::vector<double> world(n);
  double phi = 0;
  double theta = 0;
  int status = 0;
  pixel[0] = x + 1;
  if (n > 1) {
    pixel[1] = y + 1;
  }
  if (wcsp2s(wcs, 1, static_cast<int>(n), pixel.data(), image.data(), &phi, &theta, world.data(),
             &status) != 0) {
    reason = "wcslib cannot place the cell";
    return false;
  }
  longitude = world[static_cast<size_t>(wcs->lng)];
  latitude = world[static_cast<size_t>(wcs->lat)];
  return std::isfinite(longitude) && std::isfinite(latitude);
}

std::string celestialWords(const CELL_GEOMETRY& geometry, double longitude, double latitude) {
  char degrees[96];
  std::snprintf(degrees, sizeof(degrees), "%.6f, %.6f deg", longitude, latitude);
  // wcslib gives the longitude first whichever axis holds it
  if (geometry.xName == "RA" || geometry.xName == "DEC") {
    return std::string("RA ") + sexagesimal(longitude, true) + ", Dec " +
           sexagesimal(latitude, false) + " (" + degrees + ")";
  }
  // Gives, for instance, "GLON, GLAT 120.500000, -3.250000 deg".
  return geometry.xName + ", " + geometry.yName + " " + degrees;
}

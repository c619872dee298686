// ZSCALE: IRAF's zscale display limits, as astropy.visualization's
// ZScaleInterval computes them. About `samples` finite cells are taken in
// the field's order (row 0 first) with a stride, max(1, floor(finite /
// samples)), from the first; sorted, they are fitted with a line of their
// index by least squares, rejecting those farther than krej standard
// deviations of the residuals (the rejected grown by a hundredth of the
// samples) for at most maxIterations rounds, until none more is rejected
// or fewer than max(minPixels, maxReject * samples) are left. With enough
// left, the limits are the median -/+ the slope / contrast times the
// samples below and above the centre, within the samples' extremes;
// otherwise the extremes. In double throughout: astropy's limits of the
// cells as float64 (on float32 cells astropy rounds their median to float).
#ifndef ZSCALE_H
#define ZSCALE_H

#include <string>
#include <vector>

#include "FIELD_2D.h"

// astropy's defaults.
struct ZSCALE_SETTINGS {
  int samples = 1000;
  double contrast = 0.25;
  double maxReject = 0.5;
  int minPixels = 5;
  double krej = 2.5;
  int maxIterations = 5;
};

// False with a message naming the setting that is out of its range.
bool checkZscale(const ZSCALE_SETTINGS& settings, std::string& message);

// The samples of the field's finite cells, in the field's order.
std::vector<float> zscaleSamples(const FIELD_2D& field, int samples);

// The limits of at least one sample.
void zscaleLimits(std::vector<float> samples, const ZSCALE_SETTINGS& settings, double& low,
                  double& high);

#endif

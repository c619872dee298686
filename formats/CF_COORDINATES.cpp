/*
 * Derives a cell size, an origin and axis directions from the coordinate values along the columns
 * and rows of a field. Both axes must pass evenStep and have units before the rows are converted
 * to the columns' unit and the geometry is filled in. A failed check returns early with a geometry
 * whose `refused` gives the reason, while a file with no coordinates at all gets a plain one.
 */
#include "CF_COORDINATES.h"

#include <cmath>
#include <cstdio>

namespace {

// The step of evenly spaced values; false with the reason when they are not
// (finite, 2 or more, every step within a part in 10^5 of the mean step).
bool evenStep(const AXIS_COORDINATE& axis, double& step, std::string& reason) {
  const std::vector<double>& v = axis.values;
  if (v.size() < 2) {
    reason = axis.name + " has a single value: no spacing";
    return false;
  }
  for (double value : v) {
    if (!std::isfinite(value)) {
      reason = axis.name + " holds a value that is not a finite number";
      return false;
    }
  }
  // The mean step keeps its sign, so descending values such as latitudes from north to south give
  // a negative step.
  step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  // Equal ends give a mean of 0, against which the relative tolerance below would have no meaning.
  if (step == 0) {
    reason = axis.name + " does not change";
    return false;
  }
  // If the smallest and the largest step are both close to the mean, so are those between them.
  double smallest = v[1] - v[0];
  double largest = smallest;
  for (size_t i = 1; i < v.size(); i++) {
    const double d = v[i] - v[i - 1];
    smallest = std::fmin(smallest, d);
    largest = std::fmax(largest, d);
  }
  if (std::fabs(largest - step) > 1e-5 * std::fabs(step) ||
      std::fabs(smallest - step) > 1e-5 * std::fabs(step)) {
    char steps[96];
    std::snprintf(steps, sizeof(steps), " (steps from %.6g to %.6g)", smallest, largest);
    reason = axis.name + " is unevenly spaced" + steps;
    return false;
  }
  return true;
}

}  // namespace

CELL_GEOMETRY coordinateGeometry(const AXIS_COORDINATE& columns, const AXIS_COORDINATE& rows,
                                 const std::string& source) {
  CELL_GEOMETRY geometry;
  if (columns.values.empty() && rows.values.empty()) {
    return geometry;
  }
  const std::string refusal = ": no cell size, frequency units refused";
  if (columns.values.empty() || rows.values.empty()) {
    geometry.refused =
        (columns.values.empty() ? rows.name : columns.name) + " is the only coordinate" + refusal;
    return geometry;
  }
  double xStep = 0;
  double yStep = 0;
  std::string reason;
  if (!evenStep(columns, xStep, reason) || !evenStep(rows, yStep, reason)) {
    geometry.refused = reason + refusal;
    return geometry;
  }
  if (columns.units.empty() || rows.units.empty()) {
    geometry.refused =
        (columns.units.empty() ? columns.name : rows.name) + " has no units" + refusal;
    return geometry;
  }
  const std::string unit = shortUnit(columns.units);
  const std::string rowUnit = shortUnit(rows.units);
  double rowScale = 1;
  if (rowUnit != unit) {
    const double from = metresPer(rowUnit);
    const double to = metresPer(unit);
    if (from == 0 || to == 0) {
      geometry.refused = columns.name + " is in " + columns.units + " and " + rows.name + " in " +
                         rows.units + refusal;
      return geometry;
    }
    // Columns in km and rows in m give 1 / 1000 = 0.001, so a row step of 500 becomes 0.5 km.
    rowScale = from / to;
  }
  yStep *= rowScale;
  // The cell size takes the steps without their signs; the axes below carry the directions.
  geometry = cellsOfSize(std::fabs(xStep), std::fabs(yStep), unit,
                         source + " " + columns.name + ", " + rows.name);
  // field row y is file row H - 1 - y
  geometry.originX = columns.values.front();
  // Field row 0 is the last file row, so the origin is the last row value and the step is turned
  // round: rows 10, 20, 30 give an origin of 30 and a step of -10.
  geometry.originY = rows.values.back() * rowScale;
  geometry.axes[0][0] = xStep;
  geometry.axes[1][1] = -yStep;
  geometry.xName = columns.name;
  geometry.yName = rows.name;
  return geometry;
}

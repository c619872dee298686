// The radial power profile as a plot in the panel: mean power on a log axis
// against the frequency radius in cycles per pixel (per unit of a cell size,
// PHYSICAL_READOUT.h), the period in pixels (units) on a second scale along
// the top, a marker at the radius under the pointer,
// and the anisotropy of the bins below.
#ifndef EXPLORER_PROFILE_PLOT_H
#define EXPLORER_PROFILE_PLOT_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

void profilePlot(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);

#endif

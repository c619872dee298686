// The radial power profile as a plot in the panel, on log-log axes: the
// mean power (or the compensated power, PROFILE_FIT.h) up against the
// frequency radius across, in cycles per pixel (per unit of a cell size,
// PHYSICAL_READOUT.h), the period in pixels (units) on a second scale along
// the top, bin 0 left out (radius 0 has no place on a log axis), a marker at
// the radius under the pointer and the anisotropy of its bin below. A drag
// across the plot fits a power law over the periods it spans
// (FIT_COMMANDS.h), drawn over that range, its slope shown below; a right
// click takes the fit away.
#ifndef EXPLORER_PROFILE_PLOT_H
#define EXPLORER_PROFILE_PLOT_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

void profilePlot(EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);

#endif

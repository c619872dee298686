// The panel's space scale: combo boxes for the stretch and the limits, a
// percent field for the percentile limits and the LOW and HIGH fields for
// given ones (SPACE_SCALE.h); and the marks of a scaled pane's colour bar.
#ifndef EXPLORER_SCALE_PANEL_H
#define EXPLORER_SCALE_PANEL_H

#include <vector>

#include "EXPLORER_SESSION.h"
#include "SCALE_TICKS.h"

void scaleControls(EXPLORER_SESSION& session);

// Marks at the ticks' places under the colour strip just drawn (the last
// item), with their values below where they have room.
void colourBarTicks(const std::vector<SCALE_TICK>& ticks);

#endif

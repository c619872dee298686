// The spectrogram's axes drawn over the spectrum pane while it shows the
// spectrogram (SPECTROGRAM_AXES.h): the frames along the image's bottom
// edge, the radius along its left edge, each outside the image where the
// pane leaves room and just inside its edge where it does not, so that the
// image itself stays clear of them but for the labels' corner.
#ifndef SPECTROGRAM_OVERLAY_H
#define SPECTROGRAM_OVERLAY_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

// Call between ImGui's NewFrame and Render.
void drawSpectrogramAxes(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);

#endif

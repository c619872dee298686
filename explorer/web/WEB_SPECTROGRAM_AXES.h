// The spectrogram's axes in a page's state (SPECTROGRAM_AXES.h): while the
// spectrum pane shows the spectrogram, "spectrogramAxes" holds the frames'
// and the radii's ticks, each [cell, label] in the field's cell coordinates,
// and the axes' names, for the page to draw over the pane at any zoom;
// null under any other view.
#ifndef WEB_SPECTROGRAM_AXES_H
#define WEB_SPECTROGRAM_AXES_H

#include <nlohmann/json.hpp>

#include "EXPLORER_SESSION.h"

nlohmann::json spectrogramAxesState(const EXPLORER_SESSION& session);

#endif

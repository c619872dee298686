// The explorer's commands, apart from the window: each changes the state and
// reports what it did as console lines (kept in state.messages as well).
#ifndef EXPLORER_COMMANDS_H
#define EXPLORER_COMMANDS_H

#include <string>

#include "EXPLORER_STATE.h"

// Prints a line on standard output (a leading blank, flushed) and keeps it
// for the panel.
void say(EXPLORER_STATE& state, const std::string& line);

// A key typed in the window; false when the key means nothing.
bool runKey(EXPLORER_STATE& state, unsigned char key);

// The commands behind the keys, for the panel's buttons too.
void nextSpaceView(EXPLORER_STATE& state);
void setSpaceView(EXPLORER_STATE& state, VIEW view);
void nextSpectrumView(EXPLORER_STATE& state);
void setSpectrumView(EXPLORER_STATE& state, VIEW view);
void nextColormap(EXPLORER_STATE& state);
void reloadPicture(EXPLORER_STATE& state);
void saveShownViews(EXPLORER_STATE& state);
void printReadout(EXPLORER_STATE& state);
void changeBrushRadius(EXPLORER_STATE& state, double factor);
void changePaintValue(EXPLORER_STATE& state, float step);
void clearMask(EXPLORER_STATE& state);
// Starts a recording of the window into the working folder, or stops the
// one running and writes it under a new name.
void toggleRecording(EXPLORER_STATE& state);
// Ends the explorer after this frame, writing a recording in progress first.
void quit(EXPLORER_STATE& state);
void loadMask(EXPLORER_STATE& state);
void setFilter(EXPLORER_STATE& state, const FREQUENCY_FILTER& filter);
void nextFilterKind(EXPLORER_STATE& state);
void nextFilterShape(EXPLORER_STATE& state);
void nextButterworthOrder(EXPLORER_STATE& state);
// Scales the cutoff period (which = 0) or the band's longer period (1).
void scalePeriod(EXPLORER_STATE& state, int which, double factor);
void setAnalysis(EXPLORER_STATE& state, const ANALYSIS& analysis);
void nextAnalysis(EXPLORER_STATE& state);
// Steps the parameter of a tukey or kaiser window by `steps` of its unit
// (0.1 for A, 1 for B), within its range.
void stepWindowParameter(EXPLORER_STATE& state, int steps);
// One line that says the filter, as the panel and the console show it.
std::string describeFilter(const FREQUENCY_FILTER& filter);

// The readout of the pointer's place, one line; empty off the panes.
std::string pointerReadout(const EXPLORER_STATE& state);

// Pointer at window pixel (px, py): which pane and cell.
void pointAt(EXPLORER_STATE& state, int px, int py);

// A paint stroke at window pixel (px, py): paints the picture when it lies
// over the space pane. True when a cell changed.
bool paintAt(EXPLORER_STATE& state, int px, int py);

// A mask stroke over the spectrum pane from window pixel (px0, py0) to
// (px1, py1): stops, or with `pass` passes, the frequencies under the mask
// brush. False when the stroke starts off the spectrum pane.
bool paintMaskAt(EXPLORER_STATE& state, int px0, int py0, int px1, int py1, bool pass);

#endif

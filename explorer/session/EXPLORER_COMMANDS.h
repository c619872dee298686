// The session's commands behind the keys and the panel's controls, apart
// from any front end: each changes the session and reports what it did as
// console lines (SESSION_MESSAGES.h).
#ifndef EXPLORER_COMMANDS_H
#define EXPLORER_COMMANDS_H

#include <string>

#include "EXPLORER_SESSION.h"

void nextSpaceView(EXPLORER_SESSION& session);
void setSpaceView(EXPLORER_SESSION& session, VIEW view);
void nextSpectrumView(EXPLORER_SESSION& session);
void setSpectrumView(EXPLORER_SESSION& session, VIEW view);
void nextColormap(EXPLORER_SESSION& session);
void reloadPicture(EXPLORER_SESSION& session);
void saveShownViews(EXPLORER_SESSION& session);
void changeBrushRadius(EXPLORER_SESSION& session, double factor);
void changePaintValue(EXPLORER_SESSION& session, float step);
// Scales the mask brush's radius, within its limits.
void changeMaskBrushRadius(EXPLORER_SESSION& session, double factor);
void toggleMaskBrushSoftness(EXPLORER_SESSION& session);
void clearMask(EXPLORER_SESSION& session);
// Starts a recording of the window into the working folder, or stops the
// one running and writes it under a new name.
void toggleRecording(EXPLORER_SESSION& session);
// Ends the explorer after this frame, writing a recording in progress first.
void quit(EXPLORER_SESSION& session);
void loadMask(EXPLORER_SESSION& session);
void setFilter(EXPLORER_SESSION& session, const FREQUENCY_FILTER& filter);
void nextFilterKind(EXPLORER_SESSION& session);
void nextFilterShape(EXPLORER_SESSION& session);
void nextButterworthOrder(EXPLORER_SESSION& session);
// Scales the cutoff period (which = 0) or the band's longer period (1).
void scalePeriod(EXPLORER_SESSION& session, int which, double factor);
void setAnalysis(EXPLORER_SESSION& session, const ANALYSIS& analysis);
void nextAnalysis(EXPLORER_SESSION& session);
// Steps the parameter of a tukey or kaiser window by `steps` of its unit
// (0.1 for A, 1 for B), within its range.
void stepWindowParameter(EXPLORER_SESSION& session, int steps);
// One line that says the filter, as the panel and the console show it.
std::string describeFilter(const FREQUENCY_FILTER& filter);

#endif

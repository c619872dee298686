// What a page may set in the session by name, as the command line's options
// and values (docs/web_protocol.md, `set`): the panes' views, the colour
// map, the filter, the analysis, the brushes, playback and the frame. Every
// value of a `set` is checked before any is applied, so a bad one changes
// nothing; only what differs from the session is applied, through the
// session's commands (which say what they did). Also the address fragment's
// session part: read from a fragment, and made from the session in one
// canonical form that, applied, brings a session to the same state.
#ifndef WEB_SETTINGS_H
#define WEB_SETTINGS_H

#include <string>
#include <utility>
#include <vector>

#include "EXPLORER_SESSION.h"

using SETTINGS = std::vector<std::pair<std::string, std::string>>;

// Applies the settings; false with a message for the page (and nothing
// changed) when a name is unknown or a value wrong.
bool applySettings(EXPLORER_SESSION& session, const SETTINGS& settings, std::string& message);

// The session's names in a fragment "name=value&..." (a leading '#' let
// be), names and values percent-decoded once; the page's own names (zoom,
// x, y, panel, ...) passed over. False with a message on a bad encoding or
// a name given twice.
bool fragmentSettings(const std::string& fragment, SETTINGS& settings, std::string& message);

// A fragment's settings that name the space view (as every fragment the
// session makes does) but not the space scale get the default scale: the
// session's fragment leaves out a default scale, and such a link shows the
// views unscaled, whatever scale the session had.
void defaultScaleUnlessGiven(SETTINGS& settings);

// The session's part of the fragment: space, spectrum, colormap, the filter
// (lowpass, highpass, bandpass or nofilter, and with a filter its shape),
// window, periodic-smooth, of a stack, frame, and a scale but the default
// one (scale, limits).
std::string sessionFragment(const EXPLORER_SESSION& session);

#endif

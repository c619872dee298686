// The profile's fit and compensation as a page sees and sets them: the
// `set` names fit ("A:B", two periods in either order, or "none") and
// compensate ("N", a finite number, or "off"), checked before anything is
// applied and applied through the session's commands (FIT_COMMANDS.h), and
// the state's "fit" object: the range, the slope, its error and intercept
// (or why there is no fit), the text the panel shows, and the compensation.
#ifndef WEB_FIT_H
#define WEB_FIT_H

#include <string>

#include <nlohmann/json.hpp>

#include "EXPLORER_SESSION.h"

// False when `name` is not one of these (`handled` false) or its value is
// wrong (`handled` true, `message` set); else `planned` takes the value.
bool planFitSetting(const std::string& name, const std::string& value,
                    PROFILE_FIT_SETTINGS& planned, bool& handled, std::string& message);

// Brings the session to `planned`, saying what changed.
void applyFitSettings(EXPLORER_SESSION& session, const PROFILE_FIT_SETTINGS& planned);

nlohmann::json fitState(const EXPLORER_SESSION& session);

#endif

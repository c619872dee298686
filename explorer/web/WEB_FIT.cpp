/*
 * Turns the text of a page's fit and compensation settings into a plan, brings the session to that
 * plan, and reports the result as JSON. planFitSetting writes to the caller's `planned` and leaves
 * the session alone, so a wrong value is found before applyFitSettings runs a command. fitState
 * reads the session's settings and asks for the fit again at every call.
 */
#include "WEB_FIT.h"

#include <cmath>

#include "FIT_COMMANDS.h"
#include "PROFILE_FIT.h"

bool planFitSetting(const std::string& name, const std::string& value,
                    PROFILE_FIT_SETTINGS& planned, bool& handled, std::string& message) {
  handled = name == "fit" || name == "compensate";
  if (!handled) {
    return false;
  }
  if (name == "fit") {
    if (value == "none") {
      // The periods stay as they were; applyFitSettings ignores them while `fitting` is false.
      planned.fitting = false;
      return true;
    }
    std::string culprit;
    if (!parseFitRange(value, planned.shortPeriod, planned.longPeriod, culprit)) {
      message = "fit takes A:B, two periods above 0, or none, not '" + value + "'";
      return false;
    }
    planned.fitting = true;
    return true;
  }
  if (value == "off") {
    planned.compensated = false;
    return true;
  }
  std::string culprit;
  if (!parseCompensateExponent(value, planned.exponent, culprit)) {
    message = "compensate takes a number N or off, not '" + value + "'";
    return false;
  }
  planned.compensated = true;
  return true;
}

void applyFitSettings(EXPLORER_SESSION& session, const PROFILE_FIT_SETTINGS& planned) {
  const PROFILE_FIT_SETTINGS& now = session.profileFit;
  // Periods count only while a fit is wanted: a plan of 2:8 against a session already fitting 2:8
  // runs no command.
  if (planned.fitting != now.fitting ||
      (planned.fitting &&
       (planned.shortPeriod != now.shortPeriod || planned.longPeriod != now.longPeriod))) {
    if (planned.fitting) {
      setFitRange(session, planned.shortPeriod, planned.longPeriod);
    } else {
      clearFit(session);
    }
  }
  // `now` refers to the session's own settings, so this test sees them as the fit command above
  // left them.
  if (planned.compensated != now.compensated ||
      (planned.compensated && planned.exponent != now.exponent)) {
    setCompensation(session, planned.compensated, planned.exponent);
  }
}

nlohmann::json fitState(const EXPLORER_SESSION& session) {
  const PROFILE_FIT_SETTINGS& settings = session.profileFit;
  nlohmann::json state = {{"fitting", settings.fitting},
                          {"compensated", settings.compensated},
                          {"exponent", settings.exponent}};
  if (!settings.fitting) {
    // The range, slope, intercept, error and text keys are absent here, so a reader must test
    // "fitting" first.
    return state;
  }
  state["short"] = settings.shortPeriod;
  state["long"] = settings.longPeriod;
  POWER_LAW fit;
  std::string message;
  if (sessionFit(session, fit, message)) {
    state["slope"] = fit.slope;
    state["intercept"] = fit.intercept;
    // NaN (two bins) is no JSON number
    state["error"] = std::isfinite(fit.slopeError) ? nlohmann::json(fit.slopeError) : nullptr;
    state["text"] = describeFit(fit, settings.shortPeriod, settings.longPeriod);
  } else {
    state["text"] = message;
  }
  return state;
}

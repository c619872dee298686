/*
 * Changes the session's fit settings and says the outcome. setFitRange stores the range before it
 * calls sessionFit, which reads the range back from the session. A range that gives no fit still
 * stays set.
 */
#include "FIT_COMMANDS.h"

#include <cmath>
#include <cstdio>

#include "PROFILE_FIT.h"
#include "SESSION_MESSAGES.h"
#include "VOLUME_SESSION.h"

void setFitRange(EXPLORER_SESSION& session, double a, double b) {
  session.profileFit.fitting = true;
  // Stored in order whichever way round they come: a = 64, b = 4 is kept as 4 to 64.
  session.profileFit.shortPeriod = std::fmin(a, b);
  session.profileFit.longPeriod = std::fmax(a, b);
  POWER_LAW fit;
  std::string message;
  if (sessionFit(session, fit, message)) {
    say(session,
        " Fit: " + describeFit(fit, session.profileFit.shortPeriod, session.profileFit.longPeriod));
  } else {
    say(session, " Fit: " + message);
  }
}

void clearFit(EXPLORER_SESSION& session) {
  session.profileFit.fitting = false;
  say(session, " Fit: none");
}

void setCompensation(EXPLORER_SESSION& session, bool on, double exponent) {
  session.profileFit.compensated = on;
  // An exponent that is not finite, such as NaN, leaves the stored one in place, so compensation
  // can be switched without choosing it again.
  if (std::isfinite(exponent)) {
    session.profileFit.exponent = exponent;
  }
  if (!on) {
    say(session, " Compensated: off");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof(text), " Compensated: power * radius^%.4g",
                session.profileFit.exponent);
  say(session, text);
}

bool sessionFit(const EXPLORER_SESSION& session, POWER_LAW& fit, std::string& message) {
  if (!session.profileFit.fitting) {
    message = "no range chosen";
    return false;
  }
  // a volume's shell profile where the plot shows one
  return fitOverPeriods(shownProfile(session), session.profileFit.shortPeriod,
                        session.profileFit.longPeriod, fit, message);
}

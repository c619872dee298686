// The session's commands of the profile's power law fit and compensation:
// each changes the session's PROFILE_FIT_SETTINGS and says (SESSION_MESSAGES.h)
// what the profile now shows, and the fit of the profile now shown.
#ifndef FIT_COMMANDS_H
#define FIT_COMMANDS_H

#include <string>

#include "EXPLORER_SESSION.h"
#include "POWER_LAW_FIT.h"

// Fits over the periods from a to b (either order, both above 0) and says
// " Fit: slope -1.67 +- 0.02 over periods 4 to 64", or " Fit: no fit over
// ..." with the reason when the range holds too few bins.
void setFitRange(EXPLORER_SESSION& session, double a, double b);
// No fit: " Fit: none".
void clearFit(EXPLORER_SESSION& session);
// The plot's values times radius^exponent, or the power itself:
// " Compensated: power * radius^1.667" or " Compensated: off".
void setCompensation(EXPLORER_SESSION& session, bool on, double exponent);

// The fit of the profile shown over the session's range; false with the
// reason (no range, or too few bins in it).
bool sessionFit(const EXPLORER_SESSION& session, POWER_LAW& fit, std::string& message);

#endif

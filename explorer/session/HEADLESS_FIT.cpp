#include "HEADLESS_FIT.h"

#include "FIT_COMMANDS.h"
#include "PROFILE_FIT.h"

bool headlessFit(const EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                 std::string& line, std::string& error) {
  line.clear();
  const PROFILE_FIT_SETTINGS& asked = options.profileFit;
  if (!asked.fitting && !asked.compensated) {
    return true;
  }
  if (options.profileFile.empty()) {
    error = " --fit and --compensate need --profile FILE in a run without a window";
    return false;
  }
  if (session.stack) {
    // the frames' profiles share one CSV: a fit line or a column per frame
    // would be another file's shape
    error = " --fit and --compensate take the profile of one field, not of a stack's frames";
    return false;
  }
  if (!asked.fitting) {
    return true;
  }
  POWER_LAW fit;
  std::string message;
  if (!sessionFit(session, fit, message)) {
    error = " Cannot fit a power law: " + message;
    return false;
  }
  line = describeFit(fit, asked.shortPeriod, asked.longPeriod);
  return true;
}

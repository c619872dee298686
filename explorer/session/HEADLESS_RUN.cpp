/*
 * Takes a run without a window from its options to an exit status. Volume runs branch off at once;
 * otherwise the session is started, the fit worked out and the views saved, either for a stack or
 * for one picture. A step that fails returns 1 before the later ones run.
 */
#include "HEADLESS_RUN.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "EXPLORER_SESSION.h"
#include "HEADLESS_FIT.h"
#include "SAVED_VIEWS.h"
#include "SESSION_START.h"
#include "STACK_SAVES.h"
#include "VOLUME_HEADLESS.h"

int runHeadless(const EXPLORER_OPTIONS& options, const std::string& programPath) {
  if (isVolumeRun(options)) {
    return runVolumeHeadless(options);
  }
  // static: a stack's readers are stopped at exit before the formats go
  static EXPLORER_SESSION session;
  std::string fileToLoad, error;
  if (!startSession(session, options, programPath, false, fileToLoad) ||
      !finishSessionStart(session, options)) {
    return 1;
  }
  std::string fitLine;
  if (!headlessFit(session, options, fitLine, error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  // Progress goes to stderr, and only when that is a terminal, so it never mixes with the results
  // on standard output.
  if (isatty(fileno(stderr)) != 0) {
    std::fprintf(stderr, " Writing the views ...\n");
  }
  // No fit line is printed on this path: headlessFit has already refused --fit for a stack.
  if (session.stack) {
    std::vector<std::string> written;
    if (!saveStackViews(session, options, written, error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    for (const std::string& name : written) {
      std::printf(" Wrote %s\n", name.c_str());
    }
    return 0;
  }
  if (!saveRequestedViews(session.model, options, error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  for (const SAVE_REQUEST& request : options.saves) {
    std::printf(" Wrote %s\n", request.fileName.c_str());
  }
  if (!options.profileFile.empty()) {
    std::printf(" Wrote %s\n", options.profileFile.c_str());
  }
  if (!fitLine.empty()) {
    std::printf("%s\n", fitLine.c_str());
  }
  return 0;
}

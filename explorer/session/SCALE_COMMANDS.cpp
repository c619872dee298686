/*
 * Changes the session's display scale and says so; both cycling commands go through the one
 * setter, so their changes are announced too.
 */
#include "SCALE_COMMANDS.h"

#include "SESSION_MESSAGES.h"

void setSpaceScale(EXPLORER_SESSION& session, const SPACE_SCALE& scale) {
  session.scale = scale;
  say(session, " Space scale: " + spaceStretchText(scale) + ", limits " + spaceLimitsText(scale));
}

void nextSpaceScale(EXPLORER_SESSION& session) {
  setSpaceScale(session, nextSpaceStretch(session.scale));
}

void nextSpaceLimitsOf(EXPLORER_SESSION& session) {
  setSpaceScale(session, nextSpaceLimits(session.scale));
}

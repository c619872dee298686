// SCALE_COMMANDS: the session's commands on the space views' display scale
// (SPACE_SCALE.h), which the keys, the panel and a page's `set` run; each
// says what it set on the console.
#ifndef SCALE_COMMANDS_H
#define SCALE_COMMANDS_H

#include "EXPLORER_SESSION.h"

void setSpaceScale(EXPLORER_SESSION& session, const SPACE_SCALE& scale);
// The next stretch, the next limits (SPACE_SCALE.h's cycles).
void nextSpaceScale(EXPLORER_SESSION& session);
void nextSpaceLimitsOf(EXPLORER_SESSION& session);

#endif

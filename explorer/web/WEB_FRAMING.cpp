/*
 * Checks a list of framing sources, reads it from the environment, and appends it unescaped to the
 * policy, which is why it must pass the check first.
 */
#include "WEB_FRAMING.h"

#include <cstdlib>

bool acceptableFrameAncestors(const std::string& sources, std::string& reason) {
  bool source = false;
  for (const char c : sources) {
    // Where char is signed, bytes above 0x7f are negative and fail the lower bound; where it is
    // unsigned they fail the upper one.
    if (c == ';' || c == ',' || (c != ' ' && (c < 0x21 || c > 0x7e))) {
      reason = "the frame ancestors '" + sources +
               "' hold a character that does not belong in a list of sources (';', ',' or one "
               "not printable ASCII)";
      return false;
    }
    source = source || c != ' ';
  }
  if (!source) {
    reason = "the frame ancestors name no source (use 'none' to let no page frame the session)";
    return false;
  }
  return true;
}

bool framingFromEnvironment(std::string& sources, std::string& reason) {
  const char* given = std::getenv("FIELDEXPLORER_FRAME_ANCESTORS");
  // Unset gives the default, while a value that is empty or only spaces is refused as naming no
  // source.
  if (given == nullptr) {
    sources = kNoFraming;
    return true;
  }
  sources = given;
  if (!acceptableFrameAncestors(sources, reason)) {
    reason = "FIELDEXPLORER_FRAME_ANCESTORS: " + reason;
    return false;
  }
  return true;
}

std::string contentSecurityPolicy(const std::string& frameAncestors) {
  return "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; base-uri 'self'; "
         "frame-ancestors " +
         frameAncestors;
}

/*
 * Prints a session line at once and keeps the newest eight, dropping the oldest first.
 */
#include "SESSION_MESSAGES.h"

#include <cstdio>

namespace {
const size_t kKeptMessages = 8;
}  // namespace

void say(EXPLORER_SESSION& session, const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  session.messages.push_back(line);
  // Goes on rising after old lines are dropped, so runKey can still spot a new one.
  session.messagesSaid++;
  while (session.messages.size() > kKeptMessages) {
    session.messages.pop_front();
  }
}

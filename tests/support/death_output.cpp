/*
 * Escapes text for literal regex matching, and points descriptor 1 at standard error after
 * flushing what stdout had buffered.
 */
#include "death_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

std::string literal(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void stdoutToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

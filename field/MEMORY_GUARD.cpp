// The free-memory check of movie capture, on /proc/meminfo.
#include "MEMORY_GUARD.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The kB figure after "name:" at the start of a line, or -1.
long long fieldKiB(const std::string& text, const char* name) {
  // The colon ends the key, so a longer name that merely begins with `name` does not match.
  const std::string key = std::string(name) + ":";
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's end; the next `at` then lies past it and
    // the loop stops.
    const size_t lineEnd = std::min(text.find('\n', at), text.size());
    if (text.compare(at, key.size(), key) == 0) {
      long long value = -1;
      // Cut to its own line, because sscanf skips newlines as blanks and could take the next
      // line's number.
      const std::string line = text.substr(at + key.size(), lineEnd - at - key.size());
      if (std::sscanf(line.c_str(), "%lld", &value) == 1 && value >= 0) {
        return value;
      }
      return -1;
    }
    at = lineEnd + 1;
  }
  return -1;
}

}  // namespace

// On false `memory` is left as it was.
bool parseMemInfo(const std::string& text, SYSTEM_MEMORY& memory) {
  const long long total = fieldKiB(text, "MemTotal");
  const long long available = fieldKiB(text, "MemAvailable");
  if (total < 0 || available < 0) {
    return false;
  }
  memory.totalBytes = total * 1024;
  memory.availableBytes = available * 1024;
  return true;
}

long long memoryReserve(long long totalBytes) {
  // The tenth takes over above 5 GiB: 16 GiB keeps 1.6 GiB free, 4 GiB keeps 512 MiB.
  return std::max(totalBytes / 10, 512LL * 1024 * 1024);
}

bool memoryFits(long long bytes, const SYSTEM_MEMORY& memory) {
  // With 16 GiB in total and 4 GiB available, up to 2.4 GiB fits.
  return memory.availableBytes - bytes >= memoryReserve(memory.totalBytes);
}

MEMORY_GUARD::MEMORY_GUARD(std::string memInfoPath) : _memInfoPath(std::move(memInfoPath)) {}

bool MEMORY_GUARD::fits(long long bytes) const {
  FILE* file = std::fopen(_memInfoPath.c_str(), "r");
  if (file == nullptr) {
    return true;
  }
  // The two figures sit in the first few lines; 4 KiB holds them.
  char text[4096];
  // One byte short of the buffer is read; the length is passed on, so no terminator is needed.
  const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  SYSTEM_MEMORY memory;
  if (!parseMemInfo(std::string(text, length), memory)) {
    return true;
  }
  return memoryFits(bytes, memory);
}

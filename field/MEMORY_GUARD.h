// MEMORY_GUARD: tells whether another block of memory still fits while leaving
// the system a safe reserve, judged from the figures of /proc/meminfo. Movie
// capture asks it before every frame, because an unbounded capture grows by
// hundreds of megabytes a second.
#pragma once

#include <string>

struct SYSTEM_MEMORY {
  long long totalBytes = -1;      // MemTotal, -1 if unknown
  long long availableBytes = -1;  // MemAvailable, -1 if unknown
};

// Reads MemTotal and MemAvailable (given in kB) out of meminfo text; false
// when either is missing.
bool parseMemInfo(const std::string& text, SYSTEM_MEMORY& memory);

// The memory left free in any case: a tenth of the total, at least 512 MiB.
long long memoryReserve(long long totalBytes);

// True when bytes more can be taken and the reserve still stays free.
bool memoryFits(long long bytes, const SYSTEM_MEMORY& memory);

class MEMORY_GUARD {
 public:
  explicit MEMORY_GUARD(std::string memInfoPath = "/proc/meminfo");

  // Unreadable figures do not stop anything: allocation failure is still
  // caught by the caller.
  bool fits(long long bytes) const;

 private:
  std::string _memInfoPath;
};

// How the module calls the spectral library. Its transforms keep FFTW plans
// made on first use of a size, and its passes share one pool of row threads
// (PARALLEL_ROWS::shared): both take their calls from one thread at a time,
// and each call already spreads over every core. So a call releases the GIL
// (other Python threads go on) and then takes LIBRARY_LOCK, so calls from
// several threads queue rather than race.
//
// The pool's threads do not survive fork: a child forked after the library
// was used would wait for them forever. checkProcess refuses such a call
// with a RuntimeError that names the way out (spawn or forkserver).
#ifndef LIBRARY_LOCK_H
#define LIBRARY_LOCK_H

#include <mutex>

class LIBRARY_LOCK {
 public:
  // Taken without the GIL.
  LIBRARY_LOCK();
  LIBRARY_LOCK(const LIBRARY_LOCK&) = delete;
  LIBRARY_LOCK& operator=(const LIBRARY_LOCK&) = delete;

 private:
  std::lock_guard<std::mutex> _lock;
};

// With the GIL, before the lock: RuntimeError in a process forked from one
// that used the library.
void checkProcess();

// With the GIL: MemoryError when `bytes` more would not leave the system its
// reserve (MEMORY_GUARD), so a huge array fails cleanly rather than aborting
// in an allocation deep in the library.
void checkMemory(long long bytes);

#endif

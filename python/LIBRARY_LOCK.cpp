/*
 * Queues library calls on one process-wide mutex, remembers which process made them so that a
 * forked child can be refused, and turns down memory requests that the guard says do not fit.
 */
#include "LIBRARY_LOCK.h"

#include <atomic>
#include <string>

#include <unistd.h>

#include <pybind11/pybind11.h>

#include "MEMORY_GUARD.h"

namespace py = pybind11;

namespace {

std::mutex& libraryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The process that first used the library (0: none yet).
std::atomic<pid_t> userProcess{0};

}  // namespace

LIBRARY_LOCK::LIBRARY_LOCK() : _lock(libraryMutex()) {
  // Written with the mutex held, but checkProcess reads it without, so it is atomic.
  userProcess = ::getpid();
}

void checkProcess() {
  const pid_t user = userProcess;
  // Fork copies the value, so a child sees its parent's id, or 0 if the parent never took the
  // lock.
  if (user != 0 && user != ::getpid()) {
    throw std::runtime_error(
        "fieldviewer: this process was forked from one that had used fieldviewer, whose "
        "compute threads do not survive fork; start worker processes with the 'spawn' or "
        "'forkserver' method (multiprocessing.get_context('spawn'))");
  }
}

void checkMemory(long long bytes) {
  if (!MEMORY_GUARD().fits(bytes)) {
    PyErr_Format(PyExc_MemoryError,
                 "fieldviewer: %lld MB more memory would not leave the system its reserve",
                 bytes >> 20);
    throw py::error_already_set();
  }
}

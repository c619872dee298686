// Reading through a library that may crash or run away on a hostile file:
// the work runs in a forked child process, which sends back the layout it
// found and then the cells, row band by row band, over a pipe straight into
// the caller's field. A child that dies (a signal, an early end) or stays
// silent for a minute (it is then killed) becomes a reason, never a crash
// or a hang of the caller; the child's address space is capped so that a
// file promising gigabytes of metadata fails inside it. Sanitizer runtimes
// whose allocator is not held across fork (GCC 12's, clang 14's) can leave
// the child of a process whose other threads allocate waiting on their
// lock: there the silence ends the read.
#ifndef FORKED_READER_H
#define FORKED_READER_H

#include <functional>
#include <mutex>
#include <string>

#include "FIELD_FORMAT.h"

// What the child found before any cell: the frame's size, how many frames,
// and the words of the info (its strings; the parent sets info.frames).
struct FORKED_LAYOUT {
  int width = 0;
  int height = 0;
  int frames = 1;
  FIELD_FILE_INFO info;
};

// The child's end of the pipe. Each call is false once the parent has gone;
// the child then stops.
class FORKED_CHANNEL {
 public:
  explicit FORKED_CHANNEL(int descriptor) : _descriptor(descriptor) {}
  FORKED_CHANNEL(const FORKED_CHANNEL&) = delete;
  FORKED_CHANNEL& operator=(const FORKED_CHANNEL&) = delete;
  ~FORKED_CHANNEL() {
    release(_buffers[0]);
    release(_buffers[1]);
  }
  bool sendLayout(const FORKED_LAYOUT& layout);
  // A buffer of `cells` floats for the next sendRows, null when memory is
  // out. Its pages go into the pipe as they are (vmsplice), not copied: two
  // buffers take turns, each written again only once the parent has read
  // it.
  float* rowBuffer(size_t cells);
  // The buffer's field rows [firstRow, firstRow + rows) of the frame, row 0
  // first, rows x width floats.
  bool sendRows(int firstRow, int rows, int width);
  bool sendEnd();
  bool sendRefusal(const std::string& reason);

 private:
  struct ROW_BUFFER {
    void* mapping = nullptr;  // from which `start` is the buffer, on a huge page's edge
    size_t mappingBytes = 0;
    char* start = nullptr;
    size_t capacity = 0;
    unsigned long long streamEnd = 0;  // the bytes sent when its last byte was
  };
  bool sendAll(const void* bytes, size_t length);
  // The bytes sent that the parent has read.
  unsigned long long consumed() const;
  static void release(ROW_BUFFER& buffer);
  int _descriptor;
  ROW_BUFFER _buffers[2];
  int _next = 0;
  unsigned long long _sent = 0;
};

// Runs `work` in a forked child, `libraryLock` held across the fork so no
// other thread is inside the library then. The work sends a layout, then
// (when `withCells`) the rows of every field row, then the end; or a
// refusal at any point. The parent checks the layout's size against the
// memory free at bytesPerCell before it allocates the cells. False with the
// reason on a refusal or a child that failed; `library` names the library
// in that reason ("HDF5").
bool runForkedReader(std::mutex& libraryLock, const std::string& library,
                     const std::function<void(FORKED_CHANNEL&)>& work, bool withCells,
                     long long bytesPerCell, FORKED_LAYOUT& layout, FIELD_2D& cells,
                     std::string& reason);

// The child's work for a format's request: the layout, then with
// `withCells` the cells of request.frame.
using FORKED_WORK =
    std::function<void(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel)>;

// FIELD_FORMAT::read and describe through runForkedReader.
bool readForked(std::mutex& libraryLock, const std::string& library, const FORKED_WORK& work,
                const FIELD_FILE_REQUEST& request, LOADED_FIELD& out, std::string& reason);
bool describeForked(std::mutex& libraryLock, const std::string& library, const FORKED_WORK& work,
                    const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& out, std::string& reason);

#endif

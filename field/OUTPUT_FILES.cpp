/*
 * Writes files so that a finished name is given only to complete content. writeWholeFile makes a
 * new file and removes it if the writer, flush, sync or close fails. OUTPUT_BATCH and keepNewFile
 * go through it under a temporary name and then rename or link the result into place. writeToBytes
 * runs the same kind of writer over a memory stream, whose callbacks keep their position in a
 * MEMORY_SINK.
 */
#include "OUTPUT_FILES.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include <fcntl.h>

namespace {

// A stream's writes into a vector, with seeking as in a file: a writer may
// go back to fill in a header, and a write past the end leaves zeros
// before it.
struct MEMORY_SINK {
  std::vector<uint8_t>* bytes;
  size_t at;
};

ssize_t sinkWrite(void* cookie, const char* data, size_t size) {
  MEMORY_SINK& sink = *static_cast<MEMORY_SINK*>(cookie);
  std::vector<uint8_t>& bytes = *sink.bytes;
  try {
    // Grows only when the write passes the end: rewriting 8 bytes at 0 of 100 leaves 100, while 4
    // bytes at 10 of 8 give 14.
    if (sink.at + size > bytes.size()) {
      bytes.resize(sink.at + size);
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  std::memcpy(bytes.data() + sink.at, data, size);
  sink.at += size;
  return static_cast<ssize_t>(size);
}

int sinkSeek(void* cookie, off64_t* offset, int whence) {
  MEMORY_SINK& sink = *static_cast<MEMORY_SINK*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(sink.at)
                                            : static_cast<off64_t>(sink.bytes->size());
  const off64_t to = base + *offset;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  // Past the end only the position moves; the vector grows at the next write.
  sink.at = static_cast<size_t>(to);
  *offset = to;
  return 0;
}

// Runs the writer into `file`, flushes it (to the disk too with `sync`) and
// closes it; false with a reason when any of that fails.
bool writeAndClose(const FILE_WRITER& writer, FILE* file, bool sync, std::string& reason) {
  bool ok = writer(file, reason);
  if (ok && std::fflush(file) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  // EINVAL means the file is of a kind that cannot be synced, which is no failed write. A memory
  // stream has no descriptor, so it comes with `sync` false.
  if (ok && sync && fsync(fileno(file)) != 0 && errno != EINVAL) {
    reason = std::strerror(errno);
    ok = false;
  }
  // Closed even after a failure, since that frees the stream; the first reason is kept.
  if (std::fclose(file) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok && reason.empty()) {
    reason = "write failed";
  }
  return ok;
}

// Staying in the target's directory lets rename and link work within one file system; process id
// and counter keep names apart, as in a.png.part-1234-1.
std::string temporaryBeside(const std::string& target) {
  static unsigned counter = 0;
  return target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

bool writeWholeFile(const std::string& path, const FILE_WRITER& writer, std::string& reason) {
  // O_EXCL fails on a name already there, so the unlinks below remove a file made here and not an
  // earlier one.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    close(descriptor);
    unlink(path.c_str());
    return false;
  }
  const bool ok = writeAndClose(writer, file, true, reason);
  if (!ok) {
    unlink(path.c_str());
  }
  return ok;
}

bool writeToBytes(const FILE_WRITER& writer, std::vector<uint8_t>& bytes, std::string& reason) {
  bytes.clear();
  // The stream points at this local, so it must be closed before returning, which writeAndClose
  // does.
  MEMORY_SINK sink = {&bytes, 0};
  cookie_io_functions_t functions = {};
  functions.write = sinkWrite;
  functions.seek = sinkSeek;
  FILE* stream = fopencookie(&sink, "wb", functions);
  if (stream == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const bool ok = writeAndClose(writer, stream, false, reason);
  if (!ok) {
    bytes.clear();
  }
  return ok;
}

OUTPUT_BATCH::~OUTPUT_BATCH() {
  for (const STAGED& staged : _staged) {
    unlink(staged.temporary.c_str());
  }
}

bool OUTPUT_BATCH::add(const std::string& target, const FILE_WRITER& writer, std::string& error) {
  const std::string temporary = temporaryBeside(target);
  std::string reason;
  if (!writeWholeFile(temporary, writer, reason)) {
    error = " Could not write " + target + ": " + reason;
    return false;
  }
  // Staged only once complete; a failed write has already removed its own temporary.
  _staged.push_back({target, temporary});
  return true;
}

bool OUTPUT_BATCH::addText(const std::string& target, const std::string& text, std::string& error) {
  return add(
      target,
      [&](FILE* file, std::string& reason) {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
          reason = "the file could not be written whole";
          return false;
        }
        return true;
      },
      error);
}

bool OUTPUT_BATCH::commit(std::string& error) {
  for (size_t i = 0; i < _staged.size(); i++) {
    if (std::rename(_staged[i].temporary.c_str(), _staged[i].target.c_str()) != 0) {
      error = " Could not write " + _staged[i].target + ": " + std::strerror(errno);
      // Entries before i are at their targets already; with i = 2 of 5 the destructor still has
      // three temporaries to remove.
      _staged.erase(_staged.begin(), _staged.begin() + static_cast<long>(i));
      return false;
    }
  }
  _staged.clear();
  return true;
}

bool keepNewFile(const std::string& prefix, const std::string& suffix, const FILE_WRITER& writer,
                 std::string& name, std::string& error) {
  const std::string temporary = temporaryBeside(prefix + "0" + suffix);
  std::string reason;
  if (!writeWholeFile(temporary, writer, reason)) {
    error = " Could not write " + prefix + "*" + suffix + ": " + reason;
    return false;
  }
  // link() never replaces: a name taken meanwhile is skipped
  for (int n = 1; n < 1000000; n++) {
    const std::string candidate = prefix + std::to_string(n) + suffix;
    // Gives the finished file a second name; dropping the temporary one leaves just the candidate.
    if (link(temporary.c_str(), candidate.c_str()) == 0) {
      unlink(temporary.c_str());
      name = candidate;
      return true;
    }
    if (errno != EEXIST) {
      error = " Could not write " + candidate + ": " + std::strerror(errno);
      unlink(temporary.c_str());
      return false;
    }
  }
  unlink(temporary.c_str());
  error = " Could not write " + prefix + "*" + suffix + ": no free name";
  return false;
}

// runForkedReader: fork, a pipe of messages, waitpid. A message is a fixed
// head (kind and three numbers) and what the kind says follows: strings for
// a layout or a refusal, floats for rows. The parent trusts nothing the
// child sends: every size is checked before it is used.
#include "FORKED_READER.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "FIELD_FORMAT.h"
#include "MEMORY_GUARD.h"

namespace {

enum MESSAGE_KIND : uint32_t {
  LAYOUT = 0x4c41594f,
  ROWS = 0x524f5753,
  END = 0x454e4421,
  REFUSAL = 0x4e4f2121
};

struct MESSAGE_HEAD {
  uint32_t kind;
  uint32_t strings;  // strings that follow, each its length then its bytes
  int64_t a;
  int64_t b;
  int64_t c;
};

// The longest string a child may send: a reason or a type, never long.
const uint64_t kLongestString = 1 << 16;

// The info's words a layout carries, in the order they are sent.
std::string FIELD_FILE_INFO::*const kInfoWords[] = {
    &FIELD_FILE_INFO::format,    &FIELD_FILE_INFO::type,      &FIELD_FILE_INFO::byteOrder,
    &FIELD_FILE_INFO::order,     &FIELD_FILE_INFO::scaling,   &FIELD_FILE_INFO::orientation,
    &FIELD_FILE_INFO::variable,  &FIELD_FILE_INFO::longName,  &FIELD_FILE_INFO::units,
    &FIELD_FILE_INFO::frameAxis, &FIELD_FILE_INFO::depthAxis,
};
const uint32_t kInfoWordCount = sizeof(kInfoWords) / sizeof(kInfoWords[0]);

// One descriptor, closed when it goes.
class DESCRIPTOR {
 public:
  explicit DESCRIPTOR(int descriptor = -1) : _descriptor(descriptor) {}
  DESCRIPTOR(const DESCRIPTOR&) = delete;
  DESCRIPTOR& operator=(const DESCRIPTOR&) = delete;
  ~DESCRIPTOR() { close(); }
  int get() const { return _descriptor; }
  void close() {
    if (_descriptor >= 0) {
      ::close(_descriptor);
      _descriptor = -1;
    }
  }

 private:
  int _descriptor;
};

// How long a child may send nothing before it is taken for hung: libhdf5
// may loop on a broken file, and no band of rows takes this long.
const int kLongestSilenceSeconds = 60;

// Reads `length` bytes whole; false at the end of the pipe, on an error, or
// (with errno ETIMEDOUT) after the longest silence.
bool receiveAll(int descriptor, void* bytes, size_t length) {
  char* at = static_cast<char*>(bytes);
  while (length > 0) {
    struct pollfd readable = {descriptor, POLLIN, 0};
    const int ready = ::poll(&readable, 1, kLongestSilenceSeconds * 1000);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    const ssize_t got = ::read(descriptor, at, length);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    at += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool receiveStrings(int descriptor, uint32_t count, std::string* strings, uint32_t expected) {
  if (count != expected) {
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    uint64_t length = 0;
    if (!receiveAll(descriptor, &length, sizeof(length)) || length > kLongestString) {
      return false;
    }
    strings[i].assign(static_cast<size_t>(length), '\0');
    if (length > 0 && !receiveAll(descriptor, &strings[i][0], static_cast<size_t>(length))) {
      return false;
    }
  }
  return true;
}

// The address space the child may have: what the parent maps now, the
// memory free and a margin; 0 when there is no cap. Sanitizer runtimes map
// terabytes of shadow memory, where a cap would stop the child at once.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FORKED_READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define FORKED_READER_SANITIZED 1
#endif
#endif

rlim_t childAddressSpace() {
#ifdef FORKED_READER_SANITIZED
  return 0;
#else
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  const bool known = statm != nullptr && std::fscanf(statm, "%llu", &pages) == 1;
  if (statm != nullptr) {
    std::fclose(statm);
  }
  SYSTEM_MEMORY memory;
  FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo != nullptr) {
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), meminfo)) > 0) {
      text.append(buffer, got);
    }
    std::fclose(meminfo);
    parseMemInfo(text, memory);
  }
  if (!known || memory.availableBytes < 0) {
    return 0;
  }
  const unsigned long long margin = 512ULL << 20;
  return static_cast<rlim_t>(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) +
                             static_cast<unsigned long long>(memory.availableBytes) + margin);
#endif
}

// Present only in sanitized builds: what a sanitizer's report calls before
// the process ends (libFuzzer's writes the input as a crash of its own).
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

// The child's setting before its work: crashes die of their signal with no
// handler of the parent's run (a fuzzer's or a sanitizer's would report the
// parent's input as its own crash), a sanitizer's report in a library ends
// it without the fuzzer's death callback, a parent gone is a failed write,
// and the address space is capped.
void prepareChild(rlim_t addressSpace) {
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::signal(signalNumber, SIG_DFL);
  }
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  struct rlimit limit;
  if (addressSpace > 0 && ::getrlimit(RLIMIT_AS, &limit) == 0 &&
      (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > addressSpace)) {
    limit.rlim_cur = addressSpace;
    ::setrlimit(RLIMIT_AS, &limit);
  }
}

// Why a child that sent no end stopped.
std::string childEnd(const std::string& library, int status, bool silent) {
  if (silent) {
    return "the " + library + " library gave no answer on this file for " +
           std::to_string(kLongestSilenceSeconds) + " s and was stopped";
  }
  if (WIFSIGNALED(status)) {
    return "the " + library + " library failed on this file (signal " +
           std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status)) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return "the " + library + " reader's process ended with status " +
           std::to_string(WEXITSTATUS(status)) + " before it finished";
  }
  return "the " + library + " reader's process ended before it finished";
}

void waitForChild(pid_t child, int& status) {
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// The parent's side: the layout, the memory check, the cells. False with
// the reason; `childFailed` when the child stopped sending, which its exit
// status explains.
bool receive(int descriptor, bool withCells, long long bytesPerCell, FORKED_LAYOUT& layout,
             FIELD_2D& cells, std::string& reason, bool& childFailed) {
  childFailed = false;
  MESSAGE_HEAD head;
  std::string strings[kInfoWordCount + 1];
  if (!receiveAll(descriptor, &head, sizeof(head))) {
    childFailed = true;
    return false;
  }
  if (head.kind == REFUSAL) {
    if (!receiveStrings(descriptor, head.strings, strings, 1)) {
      childFailed = true;
      return false;
    }
    reason = strings[0];
    return false;
  }
  // the info's words, then its cell geometry's text
  if (head.kind != LAYOUT ||
      !receiveStrings(descriptor, head.strings, strings, kInfoWordCount + 1)) {
    childFailed = true;
    return false;
  }
  if (head.a <= 0 || head.b <= 0 || head.a > INT32_MAX || head.b > INT32_MAX || head.c < 0 ||
      head.c > INT32_MAX) {
    reason = "the reader's process gave a frame of " + std::to_string(head.a) + " x " +
             std::to_string(head.b) + " and " + std::to_string(head.c) + " frames";
    return false;
  }
  FORKED_LAYOUT found;
  found.width = static_cast<int>(head.a);
  found.height = static_cast<int>(head.b);
  found.frames = static_cast<int>(head.c);
  for (uint32_t i = 0; i < kInfoWordCount; i++) {
    found.info.*kInfoWords[i] = strings[i];
  }
  std::string geometryReason;
  if (!geometryFromText(strings[kInfoWordCount], found.info.geometry, geometryReason)) {
    reason = "the reader's process sent a broken cell size: " + geometryReason;
    return false;
  }
  found.info.frames = found.frames;
  FIELD_2D received;
  if (withCells) {
    if (!checkFieldSize(found.width, found.height, bytesPerCell, reason)) {
      return false;
    }
    received = FIELD_2D(found.width, found.height);
  }
  // rows come from the top of the field down, each band below the last
  long long top = found.height;
  for (;;) {
    if (!receiveAll(descriptor, &head, sizeof(head))) {
      childFailed = true;
      return false;
    }
    if (head.kind == REFUSAL) {
      if (!receiveStrings(descriptor, head.strings, strings, 1)) {
        childFailed = true;
        return false;
      }
      reason = strings[0];
      return false;
    }
    if (head.kind == END && head.strings == 0 && (!withCells || top == 0)) {
      break;
    }
    if (head.kind != ROWS || !withCells || head.strings != 0 || head.b <= 0 || head.a < 0 ||
        head.a + head.b != top) {
      childFailed = true;
      return false;
    }
    float* rows = received.data() + static_cast<size_t>(head.a) * found.width;
    if (!receiveAll(
            descriptor, rows,
            static_cast<size_t>(head.b) * static_cast<size_t>(found.width) * sizeof(float))) {
      childFailed = true;
      return false;
    }
    top = head.a;
  }
  layout = found;
  if (withCells) {
    cells = std::move(received);
  }
  return true;
}

}  // namespace

bool FORKED_CHANNEL::sendAll(const void* bytes, size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t put = ::write(_descriptor, at, length);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    _sent += static_cast<unsigned long long>(put);
    at += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

bool FORKED_CHANNEL::sendLayout(const FORKED_LAYOUT& layout) {
  const MESSAGE_HEAD head = {LAYOUT, kInfoWordCount + 1, layout.width, layout.height,
                             layout.frames};
  if (!sendAll(&head, sizeof(head))) {
    return false;
  }
  std::vector<std::string> words;
  for (std::string FIELD_FILE_INFO::*word : kInfoWords) {
    words.push_back(layout.info.*word);
  }
  words.push_back(geometryText(layout.info.geometry));
  for (const std::string& text : words) {
    const uint64_t length = std::min<uint64_t>(text.size(), kLongestString);
    if (!sendAll(&length, sizeof(length)) || !sendAll(text.data(), length)) {
      return false;
    }
  }
  return true;
}

// Huge pages: faulting a band's fresh pages in 4 KiB at a time costs more
// than reading the file.
const size_t kHugePage = 2 << 20;

unsigned long long FORKED_CHANNEL::consumed() const {
  int unread = 0;
  if (::ioctl(_descriptor, FIONREAD, &unread) != 0 || unread < 0) {
    return 0;
  }
  return _sent - static_cast<unsigned long long>(unread);
}

void FORKED_CHANNEL::release(ROW_BUFFER& buffer) {
  if (buffer.mapping != nullptr) {
    // the pipe keeps the pages it still holds until the parent reads them
    ::munmap(buffer.mapping, buffer.mappingBytes);
    buffer = ROW_BUFFER();
  }
}

float* FORKED_CHANNEL::rowBuffer(size_t cells) {
  ROW_BUFFER& buffer = _buffers[_next];
  const size_t wanted = cells * sizeof(float);
  // A buffer goes into the pipe as it is: it is written again only once the
  // parent has read all of it, else a fresh one takes its place.
  if (buffer.mapping != nullptr && buffer.capacity >= wanted && consumed() >= buffer.streamEnd) {
    return reinterpret_cast<float*>(buffer.start);
  }
  release(buffer);
  const size_t bytes = (wanted + kHugePage - 1) / kHugePage * kHugePage;
  // one huge page more, so that the buffer can start on a huge page's edge
  void* mapping = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return nullptr;
  }
  buffer.mapping = mapping;
  buffer.mappingBytes = bytes + kHugePage;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapping);
  buffer.start = reinterpret_cast<char*>((at + kHugePage - 1) / kHugePage * kHugePage);
  buffer.capacity = bytes;
  ::madvise(buffer.start, bytes, MADV_HUGEPAGE);
  return reinterpret_cast<float*>(buffer.start);
}

bool FORKED_CHANNEL::sendRows(int firstRow, int rows, int width) {
  ROW_BUFFER& buffer = _buffers[_next];
  const size_t length = static_cast<size_t>(rows) * static_cast<size_t>(width) * sizeof(float);
  const MESSAGE_HEAD head = {ROWS, 0, firstRow, rows, 0};
  if (buffer.mapping == nullptr || length > buffer.capacity || !sendAll(&head, sizeof(head))) {
    return false;
  }
  const char* at = buffer.start;
  size_t left = length;
  while (left > 0) {
    struct iovec pages = {const_cast<char*>(at), left};
    const ssize_t put = ::vmsplice(_descriptor, &pages, 1, 0);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && (errno == EINVAL || errno == ENOSYS)) {
      // a kernel without vmsplice for pipes: the bytes are copied
      const bool sent = sendAll(at, left);
      buffer.streamEnd = _sent;
      _next ^= 1;
      return sent;
    }
    if (put <= 0) {
      return false;
    }
    _sent += static_cast<unsigned long long>(put);
    at += put;
    left -= static_cast<size_t>(put);
  }
  buffer.streamEnd = _sent;
  _next ^= 1;
  return true;
}

bool FORKED_CHANNEL::sendEnd() {
  const MESSAGE_HEAD head = {END, 0, 0, 0, 0};
  return sendAll(&head, sizeof(head));
}

bool FORKED_CHANNEL::sendRefusal(const std::string& reason) {
  const MESSAGE_HEAD head = {REFUSAL, 1, 0, 0, 0};
  const uint64_t length = std::min<uint64_t>(reason.size(), kLongestString);
  return sendAll(&head, sizeof(head)) && sendAll(&length, sizeof(length)) &&
         sendAll(reason.data(), length);
}

bool runForkedReader(std::mutex& libraryLock, const std::string& library,
                     const std::function<void(FORKED_CHANNEL&)>& work, bool withCells,
                     long long bytesPerCell, FORKED_LAYOUT& layout, FIELD_2D& cells,
                     std::string& reason) {
  int ends[2];
  // close-on-exec: a program another thread starts meanwhile gets neither end
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    reason = "cannot start the " + library + " reader (pipe: " + std::strerror(errno) + ")";
    return false;
  }
  DESCRIPTOR readEnd(ends[0]);
  DESCRIPTOR writeEnd(ends[1]);
  // a larger pipe moves a field in fewer turns between the processes
  ::fcntl(readEnd.get(), F_SETPIPE_SZ, 1 << 20);
  const rlim_t addressSpace = childAddressSpace();
  pid_t child;
  {
    std::lock_guard<std::mutex> hold(libraryLock);
    child = ::fork();
    if (child == 0) {
      // Only the library, malloc and the pipe from here: no lock another
      // thread of the parent held is touched, no atexit handler runs and no
      // stdio buffer of the parent's is flushed (_exit).
      readEnd.close();
      prepareChild(addressSpace);
      FORKED_CHANNEL channel(writeEnd.get());
      try {
        work(channel);
      } catch (const std::bad_alloc&) {
        channel.sendRefusal("the " + library + " reader ran out of memory on this file");
      } catch (const std::exception& error) {
        channel.sendRefusal("the " + library + " reader failed on this file (" + error.what() +
                            ")");
      }
      ::_exit(0);
    }
  }
  writeEnd.close();
  if (child < 0) {
    reason = "cannot start the " + library + " reader (fork: " + std::strerror(errno) + ")";
    return false;
  }
  bool childFailed = false;
  errno = 0;
  const bool ok =
      receive(readEnd.get(), withCells, bytesPerCell, layout, cells, reason, childFailed);
  const bool silent = childFailed && errno == ETIMEDOUT;
  readEnd.close();
  if (!ok && (!childFailed || silent)) {
    // refused or hung: the child may still be working on what no one will read
    ::kill(child, SIGKILL);
  }
  int status = 0;
  waitForChild(child, status);
  if (childFailed) {
    reason = childEnd(library, status, silent);
  }
  return ok;
}

namespace {

// The work for the request through runForkedReader.
bool runWork(std::mutex& libraryLock, const std::string& library, const FORKED_WORK& work,
             const FIELD_FILE_REQUEST& request, bool withCells, FORKED_LAYOUT& layout,
             FIELD_2D& cells, std::string& reason) {
  return runForkedReader(
      libraryLock, library, [&](FORKED_CHANNEL& channel) { work(request, withCells, channel); },
      withCells, request.bytesPerCell, layout, cells, reason);
}

}  // namespace

bool readForked(std::mutex& libraryLock, const std::string& library, const FORKED_WORK& work,
                const FIELD_FILE_REQUEST& request, LOADED_FIELD& out, std::string& reason) {
  FORKED_LAYOUT layout;
  FIELD_2D cells;
  const bool ok = runWork(libraryLock, library, work, request, true, layout, cells, reason);
  if (ok) {
    out.cells = std::move(cells);
    out.info = layout.info;
  }
  return ok;
}

bool describeForked(std::mutex& libraryLock, const std::string& library, const FORKED_WORK& work,
                    const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& out,
                    std::string& reason) {
  FORKED_LAYOUT layout;
  FIELD_2D unused;
  const bool ok = runWork(libraryLock, library, work, request, false, layout, unused, reason);
  if (ok) {
    out.width = layout.width;
    out.height = layout.height;
    out.info = layout.info;
  }
  return ok;
}

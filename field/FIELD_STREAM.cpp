// The producer's side of the live link, with the names, segments and lock
// both sides share.
#include "FIELD_STREAM.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "FIELD_2D.h"
#include "FIELD_STREAM_LAYOUT.h"

// The accepted name goes straight into a shared-memory object name, so the rules here keep it to
// one short path component. The error text is written only on refusal.
bool checkFieldStreamName(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "a stream needs a name";
    return false;
  }
  if (name.size() > size_t(FIELD_STREAM_NAME_LIMIT)) {
    error = "stream name '" + name.substr(0, FIELD_STREAM_NAME_LIMIT) + "...' is longer than " +
            std::to_string(FIELD_STREAM_NAME_LIMIT) + " characters";
    return false;
  }
  for (const char c : name) {
    // The ranges are spelled out so that the locale has no say. A slash is refused because
    // shm_open names take one leading slash and no other, and every byte of a non-ASCII UTF-8
    // letter is refused too.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) {
      error = "stream name '" + name + "' may hold only letters, digits, '-' and '_'";
      return false;
    }
  }
  return true;
}

std::string fieldStreamSegmentName(const std::string& name) {
  // The effective user id keeps equal stream names of two users apart: for user 1000, "wave" gives
  // "/fieldviewer-1000-wave".
  return "/fieldviewer-" + std::to_string(geteuid()) + "-" + name;
}

// The source is left with fd -1 and null memory, so its destructor releases nothing. The lock
// belongs to the open descriptor and moves with it.
STREAM_SEGMENT::STREAM_SEGMENT(STREAM_SEGMENT&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      memory(std::exchange(other.memory, nullptr)),
      bytes(std::exchange(other.bytes, 0)) {}

STREAM_SEGMENT& STREAM_SEGMENT::operator=(STREAM_SEGMENT&& other) noexcept {
  if (this != &other) {
    reset();
    fd = std::exchange(other.fd, -1);
    memory = std::exchange(other.memory, nullptr);
    bytes = std::exchange(other.bytes, 0);
  }
  return *this;
}

void STREAM_SEGMENT::reset() {
  if (memory != nullptr) {
    munmap(memory, bytes);
  }
  // Descriptor 0 is a valid one, hence -1 for none. Closing the last descriptor of the open file
  // also drops the producer's lock. The fields are cleared afterwards so that a second reset, such
  // as the destructor's, does nothing.
  if (fd >= 0) {
    close(fd);
  }
  fd = -1;
  memory = nullptr;
  bytes = 0;
}

bool lockFieldStream(int fd) {
  // Zeroed start and length cover the file from byte 0 to its end however far it grows, so the
  // lock can be taken while the segment is still empty. Open-file-description locks also require
  // l_pid to be 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    return true;
  }
  // A conflicting lock may be reported as either error; folding them into EAGAIN lets callers test
  // for one value.
  if (errno == EACCES) {
    errno = EAGAIN;
  }
  return false;
}

bool fieldStreamLocked(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The kernel overwrites the request with a conflicting lock, or sets its type to F_UNLCK when
  // there is none. Locks held through this same open description do not conflict, so a producer
  // asking through its own fd gets false. A failed query also gives false.
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    return false;
  }
  return lock.l_type != F_UNLCK;
}

namespace {

bool byteLock(int fd, short type, long long start, long long length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(start);
  lock.l_len = off_t(length);
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    return true;
  }
  if (errno == EACCES) {
    errno = EAGAIN;
  }
  return false;
}

}  // namespace

bool lockFieldStreamByte(int fd, long long byte) {
  return byteLock(fd, F_WRLCK, byte, 1);
}

bool unlockFieldStreamFrom(int fd, long long byte) {
  // Length 0 means from this byte to the end and beyond. After a lock of the whole segment,
  // unlocking from byte 4 leaves bytes 0 to 3 held.
  return byteLock(fd, F_UNLCK, byte, 0);
}

bool fieldStreamByteLocked(int fd, long long byte) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(byte);
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    return false;
  }
  return lock.l_type != F_UNLCK;
}

namespace {

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The pid a live producer wrote in its segment, or -1 before it wrote it.
long long writtenPid(int fd) {
  struct stat status;
  // A producer that has only just created its segment leaves it at size 0, and reading a mapped
  // page beyond the object's end would raise SIGBUS, so the size is checked first.
  if (fstat(fd, &status) != 0 || status.st_size < off_t(sizeof(FIELD_STREAM_HEADER))) {
    return -1;
  }
  void* memory = mmap(nullptr, sizeof(FIELD_STREAM_HEADER), PROT_READ, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    return -1;
  }
  const auto* header = static_cast<const FIELD_STREAM_HEADER*>(memory);
  // The acquire load pairs with the release store of the magic in create(): pid is an ordinary
  // field and may be read only once the magic is seen.
  const long long pid =
      header->magic.load(std::memory_order_acquire) == FIELD_STREAM_MAGIC ? header->pid : -1;
  munmap(memory, sizeof(FIELD_STREAM_HEADER));
  return pid;
}

// True when `segmentName` still names the object `fd` has open: between
// opening and locking, a producer replacing a dead one may have unlinked it.
bool stillNamed(const std::string& segmentName, int fd) {
  struct stat held;
  struct stat named;
  const int other = shm_open(segmentName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (other < 0) {
    return false;
  }
  const bool same = fstat(fd, &held) == 0 && fstat(other, &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  // Closing this second descriptor leaves the lock on fd alone, since the lock belongs to fd's own
  // open description and not to the process.
  close(other);
  return same;
}

uint64_t newGeneration() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The clock tells successive producers apart, and the shifted pid tells apart two that read the
  // same time.
  return (uint64_t(now.tv_sec) * 1000000000ULL + uint64_t(now.tv_nsec)) ^
         (uint64_t(getpid()) << 40);
}

}  // namespace

bool makeFieldStreamSegment(const std::string& name, uint64_t bytes, STREAM_SEGMENT& out,
                            std::string& error) {
  const std::string segmentName = fieldStreamSegmentName(name);
  // A few rounds: each lost race with another starting producer or a
  // replaced segment starts over; a live producer ends it at once.
  for (int attempt = 0; attempt < 8; attempt++) {
    // Local to the round, so every continue or return below closes the descriptor and with it
    // drops any lock taken.
    STREAM_SEGMENT segment;
    // Without O_EXCL this opens an existing segment as well as making a new one: the lock, not the
    // creation, decides who owns the name.
    segment.fd = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (segment.fd < 0) {
      error = systemError("stream '" + name + "': cannot open shared memory " + segmentName);
      return false;
    }
    if (!lockFieldStream(segment.fd)) {
      if (errno != EAGAIN) {
        error = systemError("stream '" + name + "': cannot lock " + segmentName);
        return false;
      }
      const long long pid = writtenPid(segment.fd);
      error = "a producer is already publishing '" + name + "'" +
              (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string());
      return false;
    }
    if (!stillNamed(segmentName, segment.fd)) {
      continue;
    }
    struct stat status;
    if (fstat(segment.fd, &status) != 0) {
      error = systemError("stream '" + name + "': cannot examine " + segmentName);
      return false;
    }
    if (status.st_uid != geteuid()) {
      error = "stream '" + name + "': " + segmentName + " belongs to another user";
      return false;
    }
    if (status.st_size != 0) {
      // A dead producer's segment. Its readers may still map it: resizing
      // it under them could fault them, so a fresh one replaces it.
      shm_unlink(segmentName.c_str());
      continue;
    }
    // Taking the memory now, rather than page by page while publishing,
    // turns a full /dev/shm into this message instead of a fault later.
    const int failure = posix_fallocate(segment.fd, 0, off_t(bytes));
    if (failure != 0) {
      errno = failure;
      error = systemError("stream '" + name + "': no room for " + std::to_string(bytes) +
                          " bytes of shared memory");
      shm_unlink(segmentName.c_str());
      return false;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, segment.fd, 0);
    if (memory == MAP_FAILED) {
      error = systemError("stream '" + name + "': cannot map " + segmentName);
      shm_unlink(segmentName.c_str());
      return false;
    }
    // Stored only after the check, because reset() would otherwise unmap MAP_FAILED, which is not
    // null.
    segment.memory = memory;
    segment.bytes = bytes;
    out = std::move(segment);
    return true;
  }
  error = "stream '" + name + "': could not take " + segmentName +
          " over (other producers kept replacing it)";
  return false;
}

FIELD_STREAM_HEADER* startFieldStreamHeader(void* memory, uint32_t version, int xRes, int yRes,
                                            uint32_t slotHeaderBytes, uint64_t slotStride,
                                            uint64_t bytes) {
  auto* header = new (memory) FIELD_STREAM_HEADER;
  header->version = version;
  header->headerBytes = sizeof(FIELD_STREAM_HEADER);
  header->xRes = xRes;
  header->yRes = yRes;
  header->slotCount = FIELD_STREAM_SLOTS;
  header->slotHeaderBytes = slotHeaderBytes;
  header->slotStride = slotStride;
  header->segmentBytes = bytes;
  header->generation = newGeneration();
  header->pid = getpid();
  // Relaxed stores are enough here: the later release store of the magic makes them visible to a
  // reader that acquires it.
  header->newestFrame.store(0, std::memory_order_relaxed);
  header->frameSignal.store(0, std::memory_order_relaxed);
  header->ended.store(0, std::memory_order_relaxed);
  return header;
}

void signalFieldStream(FIELD_STREAM_HEADER* header) {
  // Wakes waiting readers; with none, the call returns at once.
  header->frameSignal.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, &header->frameSignal, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool FIELD_STREAM::create(const std::string& name, int xRes, int yRes, std::string& error) {
  if (created()) {
    error = "stream '" + _name + "' is already created";
    return false;
  }
  if (!checkFieldStreamName(name, error)) {
    return false;
  }
  // The product is widened first, since 65536 x 65536 would overflow an int. The cell limit is
  // 67108864, so 65536 x 1024 passes and 65536 x 1025 does not.
  if (xRes < 1 || yRes < 1 || xRes > FIELD_STREAM_SIDE_LIMIT || yRes > FIELD_STREAM_SIDE_LIMIT ||
      (long long)xRes * yRes > FIELD_STREAM_CELL_LIMIT) {
    error = "stream '" + name + "': a frame of " + std::to_string(xRes) + " x " +
            std::to_string(yRes) + " cells is not possible (each side 1 to " +
            std::to_string(FIELD_STREAM_SIDE_LIMIT) + ", at most " +
            std::to_string(FIELD_STREAM_CELL_LIMIT) + " cells)";
    return false;
  }
  // For 100 x 50 cells a slot takes 64 + 20000 = 20064 bytes, rounded up to 20096. The rounding
  // keeps every slot header on its 64-byte alignment.
  const uint64_t bytes = fieldStreamSegmentBytes(xRes, yRes, FIELD_STREAM_SLOTS);
  STREAM_SEGMENT segment;
  if (!makeFieldStreamSegment(name, bytes, segment, error)) {
    return false;
  }
  void* memory = segment.memory;
  FIELD_STREAM_HEADER* header =
      startFieldStreamHeader(memory, FIELD_STREAM_VERSION, xRes, yRes, sizeof(FIELD_STREAM_SLOT),
                             fieldStreamSlotStride(xRes, yRes), bytes);
  for (int slot = 0; slot < FIELD_STREAM_SLOTS; slot++) {
    auto* at = static_cast<char*>(memory) + sizeof(FIELD_STREAM_HEADER) + slot * header->slotStride;
    auto* slotHeader = new (at) FIELD_STREAM_SLOT;
    slotHeader->sequence.store(0, std::memory_order_relaxed);
    slotHeader->frame.store(0, std::memory_order_relaxed);
  }
  header->magic.store(FIELD_STREAM_MAGIC, std::memory_order_release);

  // Members are set only once nothing can fail, so a refused create() leaves the object ready for
  // another try. Moving the segment does not move the mapping, and header stays valid.
  _segment = std::move(segment);
  _header = header;
  _name = name;
  _xRes = xRes;
  _yRes = yRes;
  _frame = 0;
  return true;
}

long long FIELD_STREAM::publish(const FIELD_2D& field) {
  if (field.xRes() != _xRes || field.yRes() != _yRes) {
    return 0;
  }
  return publish(field.data());
}

// Expects xRes * yRes floats and cannot check that. Calls must come from one thread at a time, as
// the slot's counter and _frame assume a single writer.
long long FIELD_STREAM::publish(const float* cells) {
  if (_header == nullptr) {
    return 0;
  }
  const long long frame = _frame + 1;
  // Frames 1, 2, 3, 4 go to slots 1, 2, 0, 1. While frame 4 is written, frames 2 and 3 stay whole
  // for readers.
  const uint64_t slotIndex = uint64_t(frame) % FIELD_STREAM_SLOTS;
  char* at = static_cast<char*>(_segment.memory) + sizeof(FIELD_STREAM_HEADER) +
             slotIndex * _header->slotStride;
  auto* slot = reinterpret_cast<FIELD_STREAM_SLOT*>(at);

  // The seqlock's writer: odd while the slot is written; the fence keeps the
  // cells' stores after the odd count for any reader that sees them.
  const uint64_t sequence = slot->sequence.load(std::memory_order_relaxed);
  slot->sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot->frame.store(frame, std::memory_order_relaxed);
  std::memcpy(at + sizeof(FIELD_STREAM_SLOT), cells, size_t(_xRes) * size_t(_yRes) * 4);
  slot->sequence.store(sequence + 2, std::memory_order_release);
  // Announced only after the slot's count is even again, so a reader sent to this frame does not
  // find it half written, unless later frames have come round to the slot.
  _header->newestFrame.store(frame, std::memory_order_release);
  signalFieldStream(_header);
  _frame = frame;
  return frame;
}

FIELD_STREAM::~FIELD_STREAM() {
  if (_header == nullptr) {
    return;
  }
  // The mark is set before the wake, so woken readers see it. The lock goes last, when _segment is
  // destroyed after this body.
  _header->ended.store(1, std::memory_order_release);
  signalFieldStream(_header);
  // Only while the lock is held is the name surely still this segment's.
  shm_unlink(fieldStreamSegmentName(_name).c_str());
}

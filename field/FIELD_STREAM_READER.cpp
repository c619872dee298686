// The reader's side of the live link. Nothing in the segment is trusted: its
// owner, mode and every size in its header are checked against the segment
// before anything past the header is read, and the sizes used afterwards are
// the reader's own copies, so a later write to the header cannot steer it
// out of bounds.
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "FIELD_2D.h"
#include "FIELD_STREAM.h"
#include "FIELD_STREAM_LAYOUT.h"

namespace {

// A waiting reader looks this often whether its producer is still there.
constexpr int LIVENESS_PERIOD_MS = 20;
// Copies the producer overwrote while they were taken before giving up
// for this call.
constexpr int COPY_ATTEMPTS = 16;

// Slots lie back to back after the header; the caller keeps the index below the slot count.
const FIELD_STREAM_SLOT* slotAt(const void* memory, size_t stride, uint64_t index) {
  return reinterpret_cast<const FIELD_STREAM_SLOT*>(static_cast<const char*>(memory) +
                                                    sizeof(FIELD_STREAM_HEADER) + index * stride);
}

// FUTEX_WAIT sleeps only while the word still equals `seen`, so a signal given after the caller's
// look is not slept through. The result is ignored: after a wake, a timeout or an interruption the
// caller looks again.
void waitForSignal(const std::atomic<uint32_t>* word, uint32_t seen, int milliseconds) {
  struct timespec timeout;
  timeout.tv_sec = milliseconds / 1000;
  timeout.tv_nsec = long(milliseconds % 1000) * 1000000L;
  syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

}  // namespace

// Fills only the segment it is handed, so open and followNewProducer can try a name without losing
// the stream they follow. Each check makes the next one possible: size before mapping, magic
// before the other header fields, limits before the sizes computed from them.
bool FIELD_STREAM_READER::attach(STREAM_SEGMENT& segment, std::string& error) const {
  const std::string segmentName = fieldStreamSegmentName(_name);
  const std::string what = "stream '" + _name + "' (" + segmentName + ")";
  segment.fd = shm_open(segmentName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (segment.fd < 0) {
    if (errno == ENOENT) {
      error = "no stream '" + _name + "': no producer publishes under that name";
    } else {
      error = what + ": cannot open: " + std::strerror(errno);
    }
    return false;
  }
  struct stat status;
  if (fstat(segment.fd, &status) != 0) {
    error = what + ": cannot examine: " + std::strerror(errno);
    return false;
  }
  // A mode of 0600 passes; 0640 leaves 040 under the mask and is refused, as is a segment of
  // another user.
  if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
    error = what + " is not this user's alone: refused";
    return false;
  }
  if (status.st_size < off_t(sizeof(FIELD_STREAM_HEADER))) {
    error = what + " is not ready: " + std::to_string(status.st_size) +
            " bytes, fewer than a stream's header";
    return false;
  }
  segment.bytes = size_t(status.st_size);
  void* memory = mmap(nullptr, segment.bytes, PROT_READ, MAP_SHARED, segment.fd, 0);
  if (memory == MAP_FAILED) {
    segment.bytes = 0;
    error = what + ": cannot map: " + std::strerror(errno);
    return false;
  }
  segment.memory = memory;

  const auto* header = static_cast<const FIELD_STREAM_HEADER*>(memory);
  if (header->magic.load(std::memory_order_acquire) != FIELD_STREAM_MAGIC) {
    error = what + " is not a field stream, or its producer has not finished making it";
    return false;
  }
  if (header->version == FIELD_SLAB_STREAM_VERSION) {
    return checkSlabLayout(header, uint64_t(status.st_size), what, error);
  }
  if (header->version != FIELD_STREAM_VERSION) {
    error = what + " is of version " + std::to_string(header->version) + ", this reader reads " +
            std::to_string(FIELD_STREAM_VERSION);
    return false;
  }
  const int xRes = header->xRes;
  const int yRes = header->yRes;
  const uint32_t slots = header->slotCount;
  if (header->headerBytes != sizeof(FIELD_STREAM_HEADER) ||
      header->slotHeaderBytes != sizeof(FIELD_STREAM_SLOT)) {
    error = what + ": its header or slot header is not of this version's size";
    return false;
  }
  if (xRes < 1 || yRes < 1 || xRes > FIELD_STREAM_SIDE_LIMIT || yRes > FIELD_STREAM_SIDE_LIMIT ||
      (long long)xRes * yRes > FIELD_STREAM_CELL_LIMIT) {
    error = what + ": frame size " + std::to_string(xRes) + " x " + std::to_string(yRes) +
            " is not possible";
    return false;
  }
  if (slots < 2 || slots > uint32_t(FIELD_STREAM_MAX_SLOTS)) {
    error = what + ": " + std::to_string(slots) + " slots is not possible (2 to " +
            std::to_string(FIELD_STREAM_MAX_SLOTS) + ")";
    return false;
  }
  // The size follows from the checked shape alone; the stride, the header and the real segment
  // size must agree with it exactly, so a longer segment is refused like a shorter one.
  const uint64_t expected = fieldStreamSegmentBytes(xRes, yRes, int(slots));
  if (header->slotStride != fieldStreamSlotStride(xRes, yRes) || header->segmentBytes != expected ||
      uint64_t(status.st_size) != expected) {
    error = what + ": its sizes disagree: " + std::to_string(slots) + " frames of " +
            std::to_string(xRes) + " x " + std::to_string(yRes) + " take " +
            std::to_string(expected) + " bytes, the header says " +
            std::to_string(header->segmentBytes) + " and the segment has " +
            std::to_string(status.st_size);
    return false;
  }
  return true;
}

// Makes a segment that attach has accepted the current one; the layout is set up afresh, since a
// new producer may publish another size or version.
void FIELD_STREAM_READER::follow(STREAM_SEGMENT&& segment) {
  struct stat status;
  fstat(segment.fd, &status);
  _segment = std::move(segment);
  _header = static_cast<const FIELD_STREAM_HEADER*>(_segment.memory);
  _xRes = _header->xRes;
  _yRes = _header->yRes;
  _slots = int(_header->slotCount);
  _slotStride = size_t(fieldStreamSlotStride(_xRes, _yRes));
  _zRes = 1;
  _writers = 0;
  _slotsOffset = sizeof(FIELD_STREAM_HEADER);
  if (_header->version == FIELD_SLAB_STREAM_VERSION) {
    const auto* shape = reinterpret_cast<const FIELD_SLAB_STREAM_SHAPE*>(_header + 1);
    _zRes = shape->zRes;
    _writers = shape->writers;
    _slotsOffset = size_t(fieldSlabSlotsOffset(_writers));
    _slotStride = size_t(fieldSlabSlotStride((long long)_xRes * _yRes * _zRes, _writers));
  }
  // The plane that takeNewest gives of a volume: 0 for one plane, 32 for 64.
  _plane = _zRes / 2;
  _seenSteps.assign(size_t(_writers), -1);
  _seenSinceMs.assign(size_t(_writers), 0);
  _inode = status.st_ino;
  _generation = _header->generation;
  // The former producer's count means nothing here; 0 makes the first frame taken report nothing
  // skipped.
  _lastFrame = 0;
  _producers++;
}

bool FIELD_STREAM_READER::open(const std::string& name, std::string& error) {
  if (!checkFieldStreamName(name, error)) {
    return false;
  }
  // attach builds the segment name from _name, so the new name goes in first and is put back on
  // failure, with the stream followed until then still in place.
  const std::string previous = std::exchange(_name, name);
  STREAM_SEGMENT segment;
  if (!attach(segment, error)) {
    _name = previous;
    return false;
  }
  _producers = 0;
  follow(std::move(segment));
  return true;
}

void FIELD_STREAM_READER::close() {
  _segment.reset();
  // It pointed into the segment just released; null also marks the reader as closed for alive,
  // ended, producerPid and waitFor.
  _header = nullptr;
  _name.clear();
  _xRes = 0;
  _yRes = 0;
  _slots = 0;
  _slotStride = 0;
  _inode = 0;
  _generation = 0;
  _lastFrame = 0;
  _producers = 0;
}

bool FIELD_STREAM_READER::producerHoldsLock() const {
  return _header != nullptr && fieldStreamLocked(_segment.fd);
}

// Looks the name up again and switches only if it now leads to another stream. On failure the old
// one stays followed, and the reason is dropped because having no successor yet is an ordinary
// state.
bool FIELD_STREAM_READER::followNewProducer() {
  STREAM_SEGMENT segment;
  std::string ignored;
  if (!attach(segment, ignored)) {
    return false;
  }
  struct stat status;
  if (fstat(segment.fd, &status) != 0) {
    return false;
  }
  const auto* header = static_cast<const FIELD_STREAM_HEADER*>(segment.memory);
  // Both must match to be the same stream: an inode number can be used again after a segment is
  // gone, and the generation tells the two apart.
  if (status.st_ino == _inode && header->generation == _generation) {
    return false;
  }
  follow(std::move(segment));
  return true;
}

bool FIELD_STREAM_READER::alive() {
  if (_header == nullptr) {
    return false;
  }
  if (producerHoldsLock()) {
    return true;
  }
  // This may move the reader to a successor's segment, so the frame size can change across a call.
  return followNewProducer() && producerHoldsLock();
}

bool FIELD_STREAM_READER::ended() const {
  return _header != nullptr && _header->ended.load(std::memory_order_acquire) != 0;
}

long long FIELD_STREAM_READER::producerPid() const {
  return _header != nullptr ? _header->pid : -1;
}

// Needs an attached stream, which waitFor makes sure of. A stream with writers gives its middle
// plane through takeWholeStep; a plain one gives its newest frame, passing over those in between.
bool FIELD_STREAM_READER::takeNewest(FIELD_2D& out, long long& frame, long long& skipped) {
  if (_writers > 0) {
    if (_copy.xRes() != _xRes || _copy.yRes() != _yRes) {
      _copy.resizeAndWipe(_xRes, _yRes);
    }
    const long long cells = (long long)_xRes * _yRes;
    if (!takeWholeStep(_copy.data(), cells * _plane, cells, frame, skipped)) {
      return false;
    }
    std::swap(out, _copy);
    return true;
  }
  long long newest = _header->newestFrame.load(std::memory_order_acquire);
  if (newest <= _lastFrame) {
    return false;
  }
  // Copied aside, so that `out` is never left with a torn frame.
  if (_copy.xRes() != _xRes || _copy.yRes() != _yRes) {
    // The swap that hands a frame over leaves the caller's old buffer here, which may have another
    // size.
    _copy.resizeAndWipe(_xRes, _yRes);
  }
  const size_t bytes = size_t(_xRes) * size_t(_yRes) * 4;
  for (int attempt = 0; attempt < COPY_ATTEMPTS && newest > _lastFrame; attempt++) {
    // Frames go round the slots: with 3 slots, frame 7 is looked for in slot 7 % 3 = 1, the same
    // slot as frame 10.
    const FIELD_STREAM_SLOT* slot = slotAt(_segment.memory, _slotStride, uint64_t(newest) % _slots);
    // The seqlock's reader: the copy counts only if the count was even and
    // the same before and after it.
    const uint64_t before = slot->sequence.load(std::memory_order_acquire);
    const long long slotFrame = slot->frame.load(std::memory_order_relaxed);
    // An odd count means a write is under way, and another frame number means the slot does not
    // hold the frame wanted.
    if ((before & 1) == 0 && slotFrame == newest) {
      std::memcpy(_copy.data(), reinterpret_cast<const char*>(slot) + sizeof(FIELD_STREAM_SLOT),
                  bytes);
      // Keeps the copy's reads ahead of the second look at the count; without it a torn copy could
      // pass.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (_copyHook != nullptr) {
        _copyHook(_copyHookContext);
      }
      if (slot->sequence.load(std::memory_order_relaxed) == before) {
        // After frame 5, taking frame 9 skips 9 - 5 - 1 = 3; the first frame taken reports 0.
        skipped = _lastFrame == 0 ? 0 : newest - _lastFrame - 1;
        frame = newest;
        _lastFrame = newest;
        std::swap(out, _copy);
        return true;
      }
    }
    newest = _header->newestFrame.load(std::memory_order_acquire);
  }
  return false;
}

bool FIELD_STREAM_READER::next(FIELD_2D& out, long long& frame, long long& skipped, int timeoutMs) {
  return waitFor(timeoutMs, [&] { return takeNewest(out, frame, skipped); });
}

template <typename TAKE>
bool FIELD_STREAM_READER::waitFor(int timeoutMs, const TAKE& take) {
  if (_header == nullptr) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The signal is read before looking, so a frame published after the
    // look changes it and the wait below returns at once.
    const uint32_t seen = _header->frameSignal.load(std::memory_order_acquire);
    if (take()) {
      return true;
    }
    // A successor has its own signal word, so the loop starts over and reads that one instead of
    // waiting with the old value.
    if (!producerHoldsLock() && followNewProducer()) {
      continue;
    }
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
    // Tested after the look, so a timeout of 0 still looks once. Less than a whole millisecond
    // left counts as 0.
    if (left <= 0) {
      return false;
    }
    // A producer that died gives no signal, so long waits are cut up: 50 ms becomes about 20, 20
    // and 10, with the lock looked at in between.
    waitForSignal(&_header->frameSignal, seen, int(std::min<long long>(left, LIVENESS_PERIOD_MS)));
  }
}

bool FIELD_STREAM_READER::nextVolume(FIELD_3D& out, long long& frame, long long& skipped,
                                     int timeoutMs) {
  // The size is compared on every try, as waitFor may have switched to a producer with another
  // shape in between.
  return waitFor(timeoutMs, [&] {
    if (_volumeCopy.xRes() != _xRes || _volumeCopy.yRes() != _yRes || _volumeCopy.zRes() != _zRes) {
      _volumeCopy.resizeAndWipe(_xRes, _yRes, _zRes);
    }
    if (_writers == 0) {
      if (!takeNewest(_copy, frame, skipped)) {
        return false;
      }
      std::memcpy(_volumeCopy.data(), _copy.data(), size_t(_xRes) * size_t(_yRes) * 4);
    } else if (!takeWholeStep(_volumeCopy.data(), 0, _volumeCopy.totalCells(), frame, skipped)) {
      return false;
    }
    std::swap(out, _volumeCopy);
    return true;
  });
}

// The layout of a field stream's shared-memory segment, shared by the
// producer (FIELD_STREAM), the reader (FIELD_STREAM_READER) and the tests
// that forge bad segments. Not installed: readers outside the library go
// through FIELD_STREAM_READER.
//
// A header, then slotCount slots of slotStride bytes, each a SLOT header
// followed by xRes * yRes floats row by row. Frame f lies in slot
// f % slotCount. A slot's sequence is odd while the producer writes it.
#ifndef FIELD_STREAM_LAYOUT_H
#define FIELD_STREAM_LAYOUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint64_t FIELD_STREAM_MAGIC = 0x4d41455254535646ULL;  // "FVSTREAM"
constexpr uint32_t FIELD_STREAM_VERSION = 1;
constexpr int FIELD_STREAM_SLOTS = 3;
constexpr int FIELD_STREAM_MAX_SLOTS = 16;
constexpr int FIELD_STREAM_SIDE_LIMIT = 65536;

static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared counters need lock-free atomics");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared counters need lock-free atomics");

struct alignas(64) FIELD_STREAM_HEADER {
  // Stored last, with release, once every other field is written.
  std::atomic<uint64_t> magic;
  uint32_t version;
  uint32_t headerBytes;
  int32_t xRes;
  int32_t yRes;
  uint32_t slotCount;
  uint32_t slotHeaderBytes;
  uint64_t slotStride;
  uint64_t segmentBytes;
  // Different for every producer, so a reader knows when a new one took over.
  uint64_t generation;
  int64_t pid;
  std::atomic<int64_t> newestFrame;  // 0 before the first frame
  // Bumped on every frame: the futex word readers wait on.
  std::atomic<uint32_t> frameSignal;
  std::atomic<uint32_t> ended;  // 1 once the producer ended the stream
};

struct alignas(64) FIELD_STREAM_SLOT {
  std::atomic<uint64_t> sequence;
  std::atomic<int64_t> frame;
};

// The bytes of one slot, its header and cells, rounded up to 64.
inline uint64_t fieldStreamSlotStride(int xRes, int yRes) {
  const uint64_t bytes = sizeof(FIELD_STREAM_SLOT) + uint64_t(xRes) * uint64_t(yRes) * 4;
  return (bytes + 63) / 64 * 64;
}

inline uint64_t fieldStreamSegmentBytes(int xRes, int yRes, int slots) {
  return sizeof(FIELD_STREAM_HEADER) + uint64_t(slots) * fieldStreamSlotStride(xRes, yRes);
}

// The producer's lock: an open-file-description lock over the whole segment,
// dropped by the kernel when the producer's descriptor goes, with it or with
// its process. Unlike flock, such a lock can be tested without being taken,
// so a reader looking never makes a starting producer think the name busy.
// False with errno set when it is held elsewhere (EAGAIN) or fails.
bool lockFieldStream(int fd);
// True when some open file description holds the producer's lock.
bool fieldStreamLocked(int fd);

#endif

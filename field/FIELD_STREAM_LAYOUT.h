// The layout of a field stream's shared-memory segment, shared by the
// producer (FIELD_STREAM), the reader (FIELD_STREAM_READER) and the tests
// that forge bad segments. Not installed: readers outside the library go
// through FIELD_STREAM_READER.
//
// A header, then slotCount slots of slotStride bytes, each a SLOT header
// followed by xRes * yRes floats row by row. Frame f lies in slot
// f % slotCount. A slot's sequence is odd while the producer writes it.
//
// A stream of slabs (version FIELD_SLAB_STREAM_VERSION, FIELD_SLAB_STREAM.h)
// has several writers, each the owner of a range of the frame's cells: after
// the header come a FIELD_SLAB_STREAM_SHAPE, a FIELD_SLAB_WRITER a writer,
// then the slots, each one FIELD_STREAM_SLOT a writer (its part's own
// seqlock and step) before the frame's cells. A step is whole in a slot
// when every writer's part there holds it under an even sequence.
#ifndef FIELD_STREAM_LAYOUT_H
#define FIELD_STREAM_LAYOUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class STREAM_SEGMENT;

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

constexpr uint32_t FIELD_SLAB_STREAM_VERSION = 2;
constexpr int FIELD_SLAB_STREAM_MAX_WRITERS = 4096;

struct alignas(64) FIELD_SLAB_STREAM_SHAPE {
  int32_t zRes;  // 1 for a 2-D field
  int32_t writers;
};

struct alignas(64) FIELD_SLAB_WRITER {
  // The newest step this writer wrote whole; 0 before its first.
  std::atomic<int64_t> newestStep;
  // Set by the writer when it joins, before `joined` is stored.
  int64_t pid;
  int64_t firstCell;
  int64_t endCell;
  std::atomic<uint32_t> joined;
  std::atomic<uint32_t> ended;  // 1 once the writer let the stream go
};

// The bytes of one slot, its header and cells, rounded up to 64.
inline uint64_t fieldStreamSlotStride(int xRes, int yRes) {
  const uint64_t bytes = sizeof(FIELD_STREAM_SLOT) + uint64_t(xRes) * uint64_t(yRes) * 4;
  return (bytes + 63) / 64 * 64;
}

inline uint64_t fieldStreamSegmentBytes(int xRes, int yRes, int slots) {
  return sizeof(FIELD_STREAM_HEADER) + uint64_t(slots) * fieldStreamSlotStride(xRes, yRes);
}

inline uint64_t fieldSlabSlotStride(long long cells, int writers) {
  const uint64_t bytes = uint64_t(writers) * sizeof(FIELD_STREAM_SLOT) + uint64_t(cells) * 4;
  return (bytes + 63) / 64 * 64;
}

// Where a slab stream's slots start.
inline uint64_t fieldSlabSlotsOffset(int writers) {
  return sizeof(FIELD_STREAM_HEADER) + sizeof(FIELD_SLAB_STREAM_SHAPE) +
         uint64_t(writers) * sizeof(FIELD_SLAB_WRITER);
}

inline uint64_t fieldSlabSegmentBytes(long long cells, int writers, int slots) {
  return fieldSlabSlotsOffset(writers) + uint64_t(slots) * fieldSlabSlotStride(cells, writers);
}

// The producer's lock: an open-file-description lock over the whole segment,
// dropped by the kernel when the producer's descriptor goes, with it or with
// its process. Unlike flock, such a lock can be tested without being taken,
// so a reader looking never makes a starting producer think the name busy.
// False with errno set when it is held elsewhere (EAGAIN) or fails.
bool lockFieldStream(int fd);
// True when some open file description holds the producer's lock.
bool fieldStreamLocked(int fd);
// A slab stream's writer w holds the lock of byte w alone, so that each
// writer's life is seen apart and any one of them keeps the name taken.
// False with errno set (EAGAIN when held elsewhere).
bool lockFieldStreamByte(int fd, long long byte);
bool unlockFieldStreamFrom(int fd, long long byte);
bool fieldStreamByteLocked(int fd, long long byte);

// The producers' shared start: segment `bytes` long under stream `name`,
// made afresh (a dead producer's replaced), locked whole, taken from
// /dev/shm at once and mapped read-write; false with a message.
bool makeFieldStreamSegment(const std::string& name, uint64_t bytes, STREAM_SEGMENT& out,
                            std::string& error);
// Writes a new producer's header at the start of `memory`, all but the
// magic, which the producer stores last.
FIELD_STREAM_HEADER* startFieldStreamHeader(void* memory, uint32_t version, int xRes, int yRes,
                                            uint32_t slotHeaderBytes, uint64_t slotStride,
                                            uint64_t bytes);
// Tells waiting readers that something changed.
void signalFieldStream(FIELD_STREAM_HEADER* header);

#endif

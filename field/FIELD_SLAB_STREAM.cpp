// The writers' side of a stream of slabs: writer 0 makes the segment, the
// others join it, each writes its own part of a slot under its own seqlock.
#include "FIELD_SLAB_STREAM.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "FIELD_STREAM_LAYOUT.h"

namespace {

// The cells of one plane of a volume, or of one row of a 2-D field.
long long lineCells(int xRes, int yRes, int zRes) {
  // A slab is counted in whole lines, so this turns its first line and count into a cell range. In
  // a 4 x 3 x 5 volume a line is a plane of 12 cells, and planes 2 and 3 are cells [24, 48); in a
  // 4 x 3 field a line is a row of 4 cells.
  return zRes == 1 ? xRes : (long long)xRes * yRes;
}

// Accepts a slab only if it lies wholly inside the frame. An empty slab (count 0) passes, even at
// the frame's very end, and its writer then copies no cells but still has to publish for a step to
// become whole.
bool checkSlab(const std::string& name, int yRes, int zRes, int first, int count,
               std::string& error) {
  const int lines = zRes == 1 ? yRes : zRes;
  // The sum is taken in 64 bits, so a huge first and count cannot wrap round to a small number and
  // pass. With 10 planes, first 8 and count 2 fit; count 3 gives "planes 8 to 10" and is refused.
  if (first < 0 || count < 0 || (long long)first + count > lines) {
    const char* what = zRes == 1 ? "rows" : "planes";
    error = "stream '" + name + "': " + what + " " + std::to_string(first) + " to " +
            std::to_string((long long)first + count - 1) + " are not " + what + " of a frame of " +
            std::to_string(lines) + " " + what;
    return false;
  }
  return true;
}

// A slot begins with one FIELD_STREAM_SLOT per writer, followed by the cells of the whole frame.
// The slot number is 64-bit so that its product with the stride is too.
char* slotAt(void* memory, const FIELD_STREAM_HEADER* header, int writers, uint64_t slot) {
  return static_cast<char*>(memory) + fieldSlabSlotsOffset(writers) + slot * header->slotStride;
}

}  // namespace

// One object carries one stream for its whole life: nothing but the destructor lets a stream go,
// so a second create() or join() is refused here before it can replace the members.
bool FIELD_SLAB_STREAM::mayOpen(const std::string& name, std::string& error) const {
  if (opened()) {
    error = "stream '" + _name + "' is already open";
    return false;
  }
  return checkFieldStreamName(name, error);
}

// Everything is checked before the segment is made, so a bad argument leaves nothing behind in
// shared memory. The segment is then filled in completely, marked with its magic, its lock opened
// to the other writers, and writer 0 takes its slab through take() as a joining writer does.
bool FIELD_SLAB_STREAM::create(const std::string& name, int xRes, int yRes, int zRes, int writers,
                               int first, int count, std::string& error) {
  if (!mayOpen(name, error)) {
    return false;
  }
  // The sides are tested first, so the cell count is only formed, in 64 bits, from sides already
  // within their limit.
  if (xRes < 1 || yRes < 1 || zRes < 1 || xRes > FIELD_STREAM_SIDE_LIMIT ||
      yRes > FIELD_STREAM_SIDE_LIMIT || zRes > FIELD_STREAM_SIDE_LIMIT ||
      (long long)xRes * yRes * zRes > FIELD_SLAB_STREAM_CELL_LIMIT) {
    error = "stream '" + name + "': a frame of " + std::to_string(xRes) + " x " +
            std::to_string(yRes) + " x " + std::to_string(zRes) +
            " cells is not possible (each side 1 to " + std::to_string(FIELD_STREAM_SIDE_LIMIT) +
            ", at most " + std::to_string(FIELD_SLAB_STREAM_CELL_LIMIT) + " cells)";
    return false;
  }
  if (writers < 1 || writers > FIELD_SLAB_STREAM_MAX_WRITERS) {
    error = "stream '" + name + "': " + std::to_string(writers) +
            " writers is not possible (1 to " + std::to_string(FIELD_SLAB_STREAM_MAX_WRITERS) + ")";
    return false;
  }
  if (!checkSlab(name, yRes, zRes, first, count, error)) {
    return false;
  }
  const long long cells = (long long)xRes * yRes * zRes;
  const uint64_t bytes = fieldSlabSegmentBytes(cells, writers, FIELD_STREAM_SLOTS);
  STREAM_SEGMENT segment;
  if (!makeFieldStreamSegment(name, bytes, segment, error)) {
    return false;
  }
  void* memory = segment.memory;
  FIELD_STREAM_HEADER* header = startFieldStreamHeader(
      memory, FIELD_SLAB_STREAM_VERSION, xRes, yRes, uint32_t(writers) * sizeof(FIELD_STREAM_SLOT),
      fieldSlabSlotStride(cells, writers), bytes);
  // The layout is fixed: header, then shape, then one FIELD_SLAB_WRITER per writer. take() and the
  // reader's stoppedWriter() find the table by the same sum of sizes, so anything put between them
  // must be added there too.
  auto* shape =
      new (static_cast<char*>(memory) + sizeof(FIELD_STREAM_HEADER)) FIELD_SLAB_STREAM_SHAPE;
  shape->zRes = zRes;
  shape->writers = writers;
  auto* table = reinterpret_cast<FIELD_SLAB_WRITER*>(shape + 1);
  // An entry with joined 0 is ignored by the overlap test in take(), so the zero cell ranges set
  // here claim nothing.
  for (int w = 0; w < writers; w++) {
    auto* entry = new (table + w) FIELD_SLAB_WRITER;
    entry->newestStep.store(0, std::memory_order_relaxed);
    entry->pid = 0;
    entry->firstCell = 0;
    entry->endCell = 0;
    entry->joined.store(0, std::memory_order_relaxed);
    entry->ended.store(0, std::memory_order_relaxed);
  }
  // Frame 0 means that nothing was written yet: publish() numbers steps from 1, and the reader
  // only takes a step above 0. The even sequence marks a part that no one is writing.
  for (int slot = 0; slot < FIELD_STREAM_SLOTS; slot++) {
    auto* parts = reinterpret_cast<FIELD_STREAM_SLOT*>(slotAt(memory, header, writers, slot));
    for (int w = 0; w < writers; w++) {
      auto* part = new (parts + w) FIELD_STREAM_SLOT;
      part->sequence.store(0, std::memory_order_relaxed);
      part->frame.store(0, std::memory_order_relaxed);
    }
  }
  // Stored last and with release order: a process that loads the magic with acquire order and
  // finds it right also sees the header, shape, table and slots set up above.
  header->magic.store(FIELD_STREAM_MAGIC, std::memory_order_release);
  // Writer 0 keeps its own byte; the rest is for the writers that join.
  if (!lockFieldStreamByte(segment.fd, 0) || !unlockFieldStreamFrom(segment.fd, 1)) {
    error = "stream '" + name + "': cannot share its lock: " + std::strerror(errno);
    shm_unlink(fieldStreamSegmentName(name).c_str());
    return false;
  }
  // take() finds the writers' table through these two members, so they are set before it is
  // called.
  _header = header;
  _writers = writers;
  const long long line = lineCells(xRes, yRes, zRes);
  return take(std::move(segment), name, 0, first * line, (first + (long long)count) * line, error);
}

// The checks run from the outside in: the segment's owner and size, then its magic and generation,
// then its shape, and only then this writer's number and slab. Nothing is written to the shared
// memory until all have passed and the writer's lock is held.
bool FIELD_SLAB_STREAM::join(const std::string& name, unsigned long long generation, int writer,
                             int first, int count, std::string& error) {
  if (!mayOpen(name, error)) {
    return false;
  }
  const std::string segmentName = fieldStreamSegmentName(name);
  const std::string what = "stream '" + name + "'";
  STREAM_SEGMENT segment;
  segment.fd = shm_open(segmentName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (segment.fd < 0) {
    error = errno == ENOENT ? "no stream '" + name + "' to join: its first writer has not made it"
                            : what + ": cannot open " + segmentName + ": " + std::strerror(errno);
    return false;
  }
  // The size is tested before mapping because header and shape are read straight afterwards; in a
  // shorter segment those reads would run past its end. A segment of another user, or one open to
  // group or others, is refused as well.
  struct stat status;
  if (fstat(segment.fd, &status) != 0 || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0 ||
      status.st_size < off_t(sizeof(FIELD_STREAM_HEADER) + sizeof(FIELD_SLAB_STREAM_SHAPE))) {
    error = what + " (" + segmentName + ") is not this user's stream of slabs";
    return false;
  }
  segment.bytes = size_t(status.st_size);
  void* memory = mmap(nullptr, segment.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, segment.fd, 0);
  if (memory == MAP_FAILED) {
    // No mapping exists here, so the segment must not go on stating a size for one.
    segment.bytes = 0;
    error = what + ": cannot map " + segmentName + ": " + std::strerror(errno);
    return false;
  }
  segment.memory = memory;
  auto* header = static_cast<FIELD_STREAM_HEADER*>(memory);
  const auto* shape = reinterpret_cast<const FIELD_SLAB_STREAM_SHAPE*>(header + 1);
  // The name alone is not enough, since a later producer may have made a new stream under it. The
  // generation, handed over by writer 0, ties this writer to the one stream it was started for.
  if (header->magic.load(std::memory_order_acquire) != FIELD_STREAM_MAGIC ||
      header->version != FIELD_SLAB_STREAM_VERSION || header->generation != generation) {
    error = what +
            " is not the stream of slabs its first writer made (another producer, or "
            "one that replaced it)";
    return false;
  }
  const int writers = shape->writers;
  const long long cells = (long long)header->xRes * header->yRes * shape->zRes;
  // The stride and total size are worked out again from the shape and compared with the header and
  // the real segment. publish() computes its addresses from these numbers with no check of its
  // own, so a mismatch has to stop here.
  if (writers < 1 || writers > FIELD_SLAB_STREAM_MAX_WRITERS || cells < 1 ||
      cells > FIELD_SLAB_STREAM_CELL_LIMIT ||
      header->slotStride != fieldSlabSlotStride(cells, writers) ||
      uint64_t(status.st_size) != fieldSlabSegmentBytes(cells, writers, int(header->slotCount))) {
    error = what + ": its sizes disagree with its segment";
    return false;
  }
  if (writer < 1 || writer >= writers) {
    error = what + " has writers 0 to " + std::to_string(writers - 1) + ": writer " +
            std::to_string(writer) + " cannot join it (writer 0 makes it)";
    return false;
  }
  if (!checkSlab(name, header->yRes, shape->zRes, first, count, error)) {
    return false;
  }
  // Byte w of the segment's lock belongs to writer w. Holding it before the table is touched keeps
  // two live processes out of one place, while the place of a dead writer, whose lock is gone, can
  // be taken again.
  if (!lockFieldStreamByte(segment.fd, writer)) {
    error = errno == EAGAIN ? what + ": writer " + std::to_string(writer) + " is already publishing"
                            : what + ": cannot lock: " + std::strerror(errno);
    return false;
  }
  _header = header;
  _writers = writers;
  const long long line = lineCells(header->xRes, header->yRes, shape->zRes);
  return take(std::move(segment), name, writer, first * line, (first + (long long)count) * line,
              error);
}

// The last step of both create() and join(): it enters the slab in the shared table and only then
// fills in the members. On an overlap the segment stays with the caller and _header is cleared, so
// opened() is false again.
bool FIELD_SLAB_STREAM::take(STREAM_SEGMENT&& segment, const std::string& name, int writer,
                             long long firstCell, long long endCell, std::string& error) {
  auto* table = reinterpret_cast<FIELD_SLAB_WRITER*>(reinterpret_cast<char*>(_header) +
                                                     sizeof(FIELD_STREAM_HEADER) +
                                                     sizeof(FIELD_SLAB_STREAM_SHAPE));
  // Two ranges overlap when each begins before the other ends: [0, 24) and [24, 48) may stand side
  // by side, [0, 25) and [24, 48) may not. A writer that ended or died keeps its joined mark, so
  // its slab still counts; only this writer's own place is passed over, so a replacement may bring
  // a different slab.
  for (int w = 0; w < _writers; w++) {
    const FIELD_SLAB_WRITER& other = table[w];
    if (w != writer && other.joined.load(std::memory_order_acquire) != 0 &&
        firstCell < other.endCell && other.firstCell < endCell) {
      error = "stream '" + name + "': the slab of writer " + std::to_string(writer) +
              " overlaps that of writer " + std::to_string(w);
      _header = nullptr;
      _writers = 0;
      return false;
    }
  }
  FIELD_SLAB_WRITER& mine = table[writer];
  // If the earlier writer's newest step was 12, the first publish() here writes step 13.
  if (mine.joined.load(std::memory_order_acquire) != 0) {
    // A writer of this place died and this one takes its place: its steps go on.
    _step = mine.newestStep.load(std::memory_order_acquire);
  }
  mine.pid = getpid();
  mine.firstCell = firstCell;
  mine.endCell = endCell;
  mine.ended.store(0, std::memory_order_relaxed);
  // Stored after the fields above with release order, so a writer that finds joined set for a new
  // entry also sees the cell range it compares with its own.
  mine.joined.store(1, std::memory_order_release);
  _segment = std::move(segment);
  _table = table;
  _name = name;
  _writer = writer;
  _firstCell = firstCell;
  _endCell = endCell;
  signalFieldStream(_header);
  return true;
}

unsigned long long FIELD_SLAB_STREAM::generation() const {
  return _header != nullptr ? _header->generation : 0;
}

// Writes one step: number it, make sure its slot may be reused, then change this writer's part
// between two steps of its sequence, and announce it in the table. The slab must hold endCell -
// firstCell floats.
long long FIELD_SLAB_STREAM::publish(const float* slab) {
  if (_header == nullptr) {
    return 0;
  }
  const long long step = _step + 1;
  // The number is used up even when the step is skipped below. Writers that call publish() once
  // per simulation step therefore keep the same number for the same step, without which no step
  // would become whole again.
  _step = step;
  // Step s lies in slot s % slots: writing step + slots' slot before the
  // slowest writer is past step would write over the last step it may
  // ever complete.
  for (int w = 0; w < _writers; w++) {
    // With 4 slots and another writer at step 3, step 6 may be written, but step 7 is skipped
    // because it falls in slot 3, where step 3 lies.
    if (w != _writer &&
        step >= _table[w].newestStep.load(std::memory_order_acquire) + FIELD_STREAM_SLOTS) {
      _skipped++;
      return 0;
    }
  }
  char* slot = static_cast<char*>(_segment.memory) + fieldSlabSlotsOffset(_writers) +
               uint64_t(step) % FIELD_STREAM_SLOTS * _header->slotStride;
  auto* part = reinterpret_cast<FIELD_STREAM_SLOT*>(slot) + _writer;
  const uint64_t sequence = part->sequence.load(std::memory_order_relaxed);
  part->sequence.store(sequence + 1, std::memory_order_relaxed);
  // Keeps the changed sequence ahead of the new frame number and cells, so a reader that copied
  // any of the new cells finds the sequence changed when it looks again.
  std::atomic_thread_fence(std::memory_order_release);
  part->frame.store(step, std::memory_order_relaxed);
  // The offset is that of the slab in the whole frame, at 4 bytes a float. Slabs do not overlap,
  // so writers can fill the same slot at once without touching each other's cells.
  std::memcpy(slot + _header->slotHeaderBytes + size_t(_firstCell) * 4, slab,
              size_t(_endCell - _firstCell) * 4);
  // Release order makes the cells visible to whoever reads this sequence. The table's newestStep
  // follows only afterwards, so the other writers never count a step that is still being copied.
  part->sequence.store(sequence + 2, std::memory_order_release);
  _table[_writer].newestStep.store(step, std::memory_order_release);
  signalFieldStream(_header);
  return step;
}

FIELD_SLAB_STREAM::~FIELD_SLAB_STREAM() {
  if (_header == nullptr) {
    return;
  }
  // The members, the segment among them, are destroyed after this body, so the ended mark is there
  // before the segment is let go. stoppedWriter() can thus tell a writer that finished from one
  // that died.
  _table[_writer].ended.store(1, std::memory_order_release);
  if (_writer == 0) {
    _header->ended.store(1, std::memory_order_release);
    // Only while the lock is held is the name surely still this segment's.
    shm_unlink(fieldStreamSegmentName(_name).c_str());
  }
  signalFieldStream(_header);
}

// FIELD_SLAB_STREAM: a live link written by several writers at once, each
// the owner of a slab of the frame: planes z0..z1 of a W x H x D volume, or
// rows y0..y1 of a 2-D field (D = 1). One writer a rank of a parallel
// simulation, all on one machine: writer 0 makes the stream, the others
// join it, and each publishes its own slab into the one shared frame at its
// offset, with no copy through another process. A step is whole when every
// writer has written it; FIELD_STREAM_READER (FIELD_STREAM.h) reads a
// stream of slabs as it reads any stream, but takes only whole steps, and
// says which writer stopped when one falls behind or dies.
//
// Each writer's part of a slot is under a seqlock of its own, so a reader
// never takes a half-assembled step. Publishing never waits: a writer that
// runs a full round of slots ahead of the slowest one skips its step
// instead (publish() returns 0), so the slot that holds the slowest
// writer's newest step is never written over, and when a writer stops, the
// last step every writer wrote stays in the stream.
//
// Each writer holds a lock of its own on the segment while it lives (the
// kernel drops it when it dies), which is how a reader tells a dead writer.
//
//   FIELD_SLAB_STREAM stream;  // on rank 0:
//   stream.create("flow", W, H, D, ranks, z0, z1 - z0, error);
//   // hand stream.generation() to the others, which call
//   stream.join("flow", generation, rank, z0, z1 - z0, error);
//   for (;;) { step(slab); stream.publish(slab.data()); }
#ifndef FIELD_SLAB_STREAM_H
#define FIELD_SLAB_STREAM_H

#include <string>

#include "FIELD_STREAM.h"

struct FIELD_STREAM_HEADER;
struct FIELD_SLAB_WRITER;

// The largest frame a stream of slabs carries, in cells (a 1024^3 volume).
constexpr long long FIELD_SLAB_STREAM_CELL_LIMIT = 1LL << 30;

class FIELD_SLAB_STREAM {
 public:
  FIELD_SLAB_STREAM() = default;
  // Lets the stream go: writer 0 ends it for its readers and removes its
  // name; any writer drops its lock, its part marked ended.
  ~FIELD_SLAB_STREAM();
  FIELD_SLAB_STREAM(const FIELD_SLAB_STREAM&) = delete;
  FIELD_SLAB_STREAM& operator=(const FIELD_SLAB_STREAM&) = delete;

  // Writer 0 makes stream `name` of xRes x yRes x zRes frames (zRes 1 for a
  // 2-D field) for `writers` writers, and owns `count` planes (rows when
  // zRes is 1) from `first`. False with a message for a wrong name, size
  // or slab, a live producer under that name, or no room.
  bool create(const std::string& name, int xRes, int yRes, int zRes, int writers, int first,
              int count, std::string& error);
  // Writer `writer` (1 to writers - 1) joins the stream writer 0 made, the
  // one of that `generation`; its slab as in create(). False with a
  // message when there is no such stream, the writer's place is taken or
  // its slab is wrong or overlaps another's.
  bool join(const std::string& name, unsigned long long generation, int writer, int first,
            int count, std::string& error);
  bool opened() const { return _header != nullptr; }

  // Publishes the next step (steps() + 1) from the slab's cells, plane by
  // plane (row by row), count x xRes (x yRes) floats. Returns the step when
  // written, 0 when skipped (a round of slots ahead of the slowest writer)
  // or not opened.
  long long publish(const float* slab);

  const std::string& name() const { return _name; }
  unsigned long long generation() const;
  int writer() const { return _writer; }
  long long steps() const { return _step; }
  long long skipped() const { return _skipped; }
  // The cells of this writer's slab: [firstCell, endCell) of the frame.
  long long firstCell() const { return _firstCell; }
  long long endCell() const { return _endCell; }

 private:
  // Neither open already nor given a bad name; false with the message.
  bool mayOpen(const std::string& name, std::string& error) const;
  bool take(STREAM_SEGMENT&& segment, const std::string& name, int writer, long long firstCell,
            long long endCell, std::string& error);

  STREAM_SEGMENT _segment;
  FIELD_STREAM_HEADER* _header = nullptr;
  FIELD_SLAB_WRITER* _table = nullptr;
  std::string _name;
  int _writer = 0;
  int _writers = 0;
  long long _firstCell = 0;
  long long _endCell = 0;
  long long _step = 0;
  long long _skipped = 0;
};

#endif

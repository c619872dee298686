// FIELD_STREAM: a live link through which a running program publishes its
// field as it goes, and FIELD_STREAM_READER, through which a viewer follows
// it. The link is a POSIX shared-memory segment of the user alone
// ("/fieldviewer-<user id>-<name>", mode 0600) holding a few slots, each one
// frame under a sequence counter (a seqlock): publishing never waits for a
// viewer and costs one copy of the field; a viewer never takes a frame half
// written, and a slow viewer skips frames and is told how many.
//
// The producer holds a lock on the segment for as long as it lives, which the
// kernel drops when it dies: a reader tells a live stream from a dead one, a
// second producer under a live name is refused, and a new producer takes a
// dead one's name over; the reader then follows the new one. (The lock goes
// with the segment's descriptor, opened close-on-exec: a child forked by the
// producer and not yet exec'd keeps the stream alive until it ends.)
//
//   FIELD_STREAM stream;
//   std::string error;
//   if (!stream.create("wave", xRes, yRes, error)) { ... error says why ... }
//   for (;;) { step(field); stream.publish(field); }
#ifndef FIELD_STREAM_H
#define FIELD_STREAM_H

#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "FIELD_3D.h"

struct FIELD_STREAM_HEADER;

// Stream names: 1 to this many letters, digits, '-' or '_'.
constexpr int FIELD_STREAM_NAME_LIMIT = 64;
// The largest frame a stream carries, in cells (each side at most 65536).
constexpr long long FIELD_STREAM_CELL_LIMIT = 64LL << 20;

// True when `name` may name a stream; otherwise false with a message.
bool checkFieldStreamName(const std::string& name, std::string& error);
// The shared-memory name of stream `name` for the calling user.
std::string fieldStreamSegmentName(const std::string& name);

// One mapped segment with its descriptor, released together.
class STREAM_SEGMENT {
 public:
  STREAM_SEGMENT() = default;
  ~STREAM_SEGMENT() { reset(); }
  STREAM_SEGMENT(const STREAM_SEGMENT&) = delete;
  STREAM_SEGMENT& operator=(const STREAM_SEGMENT&) = delete;
  STREAM_SEGMENT(STREAM_SEGMENT&& other) noexcept;
  STREAM_SEGMENT& operator=(STREAM_SEGMENT&& other) noexcept;

  void reset();  // unmaps and closes
  int fd = -1;
  void* memory = nullptr;
  size_t bytes = 0;
};

class FIELD_STREAM {
 public:
  FIELD_STREAM() = default;
  // Ends the stream: marks it ended for its readers, removes its name and
  // drops the lock.
  ~FIELD_STREAM();
  FIELD_STREAM(const FIELD_STREAM&) = delete;
  FIELD_STREAM& operator=(const FIELD_STREAM&) = delete;

  // Makes stream `name` of frames xRes by yRes; false with a message when
  // the name or size is wrong, a live producer already publishes under that
  // name, or the segment cannot be made. A dead producer's segment is
  // replaced.
  bool create(const std::string& name, int xRes, int yRes, std::string& error);
  bool created() const { return _header != nullptr; }

  // Publishes one frame and returns its number (1, 2, ...); 0 when the
  // stream is not created or the field is not of its size.
  long long publish(const FIELD_2D& field);
  // The same from xRes * yRes cells, row by row.
  long long publish(const float* cells);

  const std::string& name() const { return _name; }
  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  long long frames() const { return _frame; }

 private:
  STREAM_SEGMENT _segment;
  FIELD_STREAM_HEADER* _header = nullptr;
  std::string _name;
  int _xRes = 0;
  int _yRes = 0;
  long long _frame = 0;
};

class FIELD_STREAM_READER {
 public:
  FIELD_STREAM_READER() = default;
  FIELD_STREAM_READER(const FIELD_STREAM_READER&) = delete;
  FIELD_STREAM_READER& operator=(const FIELD_STREAM_READER&) = delete;

  // Opens stream `name`; false with a message when the name is wrong, no
  // such stream exists, or its segment is not a valid stream of this user.
  bool open(const std::string& name, std::string& error);
  bool opened() const { return _header != nullptr; }
  // Lets the stream go; the reader is as if never opened.
  void close();

  // Waits up to timeoutMs (0: not at all) for a frame newer than the last
  // one taken and copies the newest whole frame into `out` (resized to the
  // stream's size). `frame` is its number; `skipped` the frames published
  // since the last one taken that this reader never got (0 for the first
  // frame from a producer). False when no newer frame came in time, e.g.
  // because the producer ended or died (see alive() and ended()).
  bool next(FIELD_2D& out, long long& frame, long long& skipped, int timeoutMs);
  // next() without waiting.
  bool latest(FIELD_2D& out, long long& frame, long long& skipped) {
    return next(out, frame, skipped, 0);
  }

  // True while a producer publishes: the one of the segment opened or, once
  // that one is gone, a new producer under the same name, which the reader
  // then follows (its frames count from 1 again; producers() goes up).
  bool alive();
  // True when the producer followed ended the stream itself (rather than
  // dying).
  bool ended() const;
  // How many producers this reader has followed since open().
  int producers() const { return _producers; }
  // The producer's process id, as it wrote it.
  long long producerPid() const;

  const std::string& name() const { return _name; }
  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }

  // A stream of slabs (FIELD_SLAB_STREAM.h) has writers() writers (0 for a
  // stream of one producer) and frames zRes() deep (1 for a 2-D field); a
  // frame counts only once every writer wrote it. next() gives plane
  // plane() of a volume (the middle one unless set), nextVolume() all of it
  // (a stream of 2-D frames gives volumes one plane deep).
  int zRes() const { return _zRes; }
  int writers() const { return _writers; }
  int plane() const { return _plane; }
  void setPlane(int z) { _plane = z < 0 ? 0 : z >= _zRes ? _zRes - 1 : z; }
  bool nextVolume(FIELD_3D& out, long long& frame, long long& skipped, int timeoutMs);

  // A writer of a stream of slabs that stopped publishing: its process is
  // gone (`gone`), or its newest step stayed behind another writer's for
  // stallMs or more (as seen by this reader's calls). Of several, the one
  // furthest behind (the lowest among equals). `step` is its newest step.
  struct STOPPED_WRITER {
    int writer = -1;
    long long step = 0;
    bool gone = false;
  };
  bool stoppedWriter(STOPPED_WRITER& stopped, int stallMs);

  // For tests of the race a reader loses: `hook(context)` is called after
  // each copy of a slot, before the check that the slot's sequence did not
  // move, where a producer lapping the reader would write the slot. Null,
  // the default, calls nothing.
  using COPY_HOOK = void (*)(void* context);
  void setCopyHook(COPY_HOOK hook, void* context) {
    _copyHook = hook;
    _copyHookContext = context;
  }

 private:
  // Maps the segment named by _name and checks it; false with a message.
  bool attach(STREAM_SEGMENT& segment, std::string& error) const;
  // Takes the segment on as the one followed.
  void follow(STREAM_SEGMENT&& segment);
  // True when some process holds the producer's lock on the followed
  // segment.
  bool producerHoldsLock() const;
  // When the followed producer is gone, follows a new one under the name.
  bool followNewProducer();
  // Copies the newest whole frame if newer than the last taken.
  bool takeNewest(FIELD_2D& out, long long& frame, long long& skipped);
  // Checks a stream of slabs' own sizes; false with a message.
  bool checkSlabLayout(const FIELD_STREAM_HEADER* header, unsigned long long segmentBytes,
                       const std::string& what, std::string& error) const;
  // Copies `cells` cells from `offset` of the newest step every writer
  // wrote, if newer than the last taken, into `into`.
  bool takeWholeStep(float* into, long long offset, long long cells, long long& frame,
                     long long& skipped);
  // Waits as next() does for takeWholeStep (or a frame of one producer).
  template <typename TAKE>
  bool waitFor(int timeoutMs, const TAKE& take);

  STREAM_SEGMENT _segment;
  const FIELD_STREAM_HEADER* _header = nullptr;
  std::string _name;
  int _xRes = 0;
  int _yRes = 0;
  int _slots = 0;
  size_t _slotStride = 0;
  int _zRes = 1;
  int _writers = 0;
  int _plane = 0;
  size_t _slotsOffset = 0;
  // Each writer's newest step as last seen, and since when.
  std::vector<long long> _seenSteps;
  std::vector<long long> _seenSinceMs;
  unsigned long long _inode = 0;
  unsigned long long _generation = 0;
  long long _lastFrame = 0;
  int _producers = 0;
  FIELD_2D _copy;  // the frame being taken, swapped into place when whole
  FIELD_3D _volumeCopy;
  COPY_HOOK _copyHook = nullptr;
  void* _copyHookContext = nullptr;
};

#endif

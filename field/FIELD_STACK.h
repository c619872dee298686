// FIELD_STACK: the frames of a field over time, read when they are needed.
// The frames are those of one file of T frames (a (T, H, W) array, a
// multi-page TIFF, a cube: FIELD_READ_OPTIONS.frame) or of several files of
// one size, each file's frames in turn, in the order the files are given.
// open() learns every file's layout from its header (describeFieldFile) and
// refuses a file of another size, naming it.
//
// frame(k) gives frame k, reading it when no reader has yet, and asks a
// small pool of reader threads for the frames after it (k + 1 ... k +
// readAhead, going round to frame 0 after the last, as playback loops).
// Only a few frames are held (cachedFrames): a stack larger than memory
// still plays. A frame handed out is shared: it stays valid for its holder
// after the stack lets it go. The stack owns its threads and joins them
// when it is destroyed; a read in progress then finishes first.
//
// Reads of HDF5 and FITS files go one at a time (their libraries are not
// built to be entered by two threads at once); other formats are read in
// parallel.
#ifndef FIELD_STACK_H
#define FIELD_STACK_H

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FIELD_FILE.h"

struct FIELD_STACK_OPTIONS {
  int cachedFrames = 8;        // frames held at most (at least readAhead + 1)
  int readAhead = 3;           // frames read ahead of the one asked for
  int readers = 2;             // reader threads
  long long bytesPerCell = 8;  // as FIELD_READ_OPTIONS, for each frame read
};

class FIELD_STACK {
 public:
  FIELD_STACK() = default;
  ~FIELD_STACK();  // stops and joins the readers
  FIELD_STACK(const FIELD_STACK&) = delete;
  FIELD_STACK& operator=(const FIELD_STACK&) = delete;

  // Describes every file; false with a message naming the file that cannot
  // be read or whose frames have another size than the first file's. Opens
  // once: a stack is not opened again.
  bool open(const std::vector<std::string>& files, std::string& error,
            const FIELD_STACK_OPTIONS& options = FIELD_STACK_OPTIONS());

  int frames() const { return static_cast<int>(_sources.size()); }
  int xRes() const { return _width; }
  int yRes() const { return _height; }
  // The first file's layout info (format, type, ...; frames: the stack's).
  const FIELD_FILE_INFO& info() const { return _info; }
  // The file frame k comes from, and its frame within that file.
  const std::string& fileOf(int k) const { return _sources[k].file; }
  int frameInFile(int k) const { return _sources[k].frame; }
  // "name" for a file of one frame, "name frame 3" for a frame of a stack file.
  std::string frameName(int k) const;

  // Frame k (0 <= k < frames()), waiting for a reader that has it in hand;
  // false with the reader's message (naming the file) when it cannot be
  // read. Starts the reads of the frames after it.
  bool frame(int k, std::shared_ptr<const LOADED_FIELD>& out, std::string& error);

  // Reads frame k on the calling thread as it is in its file now, leaving
  // what the stack holds and reads ahead as it is; the message as frame()'s.
  bool readNow(int k, LOADED_FIELD& out, std::string& error);

  // Lets frame k go, so that the next frame(k) reads its file again (a read
  // in progress is left to finish).
  void forget(int k);

  // What the stack holds now, for the curious and the tests.
  bool holds(int k) const;  // read and held
  // Frame k is waiting for a reader or being read: frame(k) would wait.
  bool reading(int k) const;
  int heldFrames() const;
  long long framesRead() const;  // reads finished since open, failed ones too
  // Waits at most `milliseconds` until frame k is held; true when it is.
  bool waitUntilHeld(int k, int milliseconds) const;

 private:
  struct SOURCE {
    std::string file;
    int frame = 0;
    bool oneAtATime = false;  // of a library that takes one reader at a time
  };
  enum class SLOT_STATE { QUEUED, READING, READY, FAILED };
  struct SLOT {
    SLOT_STATE state = SLOT_STATE::QUEUED;
    std::shared_ptr<const LOADED_FIELD> field;
    std::string error;
  };

  void readerLoop();
  // Reads frame k with the lock released; stores the outcome in its slot.
  void readSlot(int k, std::unique_lock<std::mutex>& lock);
  // The read itself, taking the one-reader lock where the format needs it.
  bool readFrame(int k, LOADED_FIELD& out, std::string& error);
  void schedule(int k);
  void evict(int k);
  // Frames after k (going round), 0 for k itself.
  int distanceAfter(int k, int j) const;

  std::vector<SOURCE> _sources;
  int _width = 0;
  int _height = 0;
  FIELD_FILE_INFO _info;
  FIELD_STACK_OPTIONS _options;

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::mutex _oneReader;  // held while a one-at-a-time file is read
  std::map<int, SLOT> _slots;
  std::deque<int> _queue;  // frames for the readers, the most wanted first
  long long _framesRead = 0;
  bool _stopping = false;
  std::vector<std::thread> _readers;
};

#endif

// REALTIME_RECORDER: records a window as a movie that plays at the speed it
// was recorded, of any length: frames are compressed and written to the
// movie's file while it runs, so that memory held stays flat (a few frame
// buffers, and 20 bytes a frame for the sample tables).
//
// Time is cut into slots of 1/30 s from start(). After drawing a frame the
// program asks frameDue(); it says yes at most once per slot, and only while
// a frame buffer is free. Then the program reads its pixels and hands them to
// addFrame, which copies them (about a millisecond at 850 x 850) and queues
// them for JPEG compression on worker threads. A frame lasts until the slot of
// the next one, so when drawing is slower than 30 frames a second a frame
// lasts as many slots as it stayed on screen (the file's sample durations say
// so; no frame is stored twice). When the compressors fall behind and all
// buffers are busy, the frame due is not taken ("dropped", counted) and the
// previous one lasts a slot longer: the movie stays in real time.
//
// The recording stops taking frames (and its length stops growing) only when
// the disk's free space falls to the reserve, which leaves room to finish the
// movie; stop() then writes it and says so. A file that cannot be written (a
// disk full despite the reserve, a failing disk) ends the taking of frames
// too, and stop() reports why and leaves no file.
//
// The first frame fixes the movie's size. A frame of another size (a resized
// window) is scaled, proportions kept, to fit that size, centred on black,
// and the recording goes on.
//
// From a GLUT display function, after drawing and before the swap:
//
//   if (recorder.frameDue()) {
//     glPixelStorei(GL_PACK_ALIGNMENT, 1);
//     glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());  // bottom row first
//     recorder.addFrame(pixels.data() + (h - 1) * 3 * w, w, h, -3 * w);
//   }
//   ...
//   RECORDING_RESULT result = recorder.stop();  // on the stop key
//   std::printf("%s\n", result.message.c_str());
//
// Threads: call every member from one thread (the drawing thread); the
// recorder runs its compressors itself and joins them in stop() and in its
// destructor. Nothing here ends the process or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FRAME_PACER.h"
#include "JPEG_QUEUE.h"
#include "RECORDING_FILE.h"

// Seconds on a monotonic clock; tests give a clock of their own.
using RECORDER_CLOCK = std::function<double()>;
// std::chrono::steady_clock, in seconds.
double monotonicSeconds();

struct RECORDER_OPTIONS {
  int quality = 85;       // JPEG quality, 1 to 100
  int queueCapacity = 4;  // frame buffers: frames waiting for compression or for the file
  int workers = 2;        // compressor threads
  // Free bytes the recording leaves on the disk of its folder: it does not
  // start with less, and stops taking frames when the free space falls to it.
  // 0: the free space is not watched (the writes end when the disk is full).
  uint64_t diskReserve = 256ull << 20;
  // Chunk offsets from this one on make the movie's table 64-bit ("co64");
  // tests lower it to try that table without writing 4 GiB.
  uint64_t wideOffsetsFrom = 1ull << 32;
  JPEG_COMPRESSOR compressor;  // empty: libjpeg (compressJpegToMemory)
};

// For the panel; all figures are of the recording running, or zero.
struct RECORDER_STATISTICS {
  bool recording = false;
  bool full = false;            // the disk's reserve reached: no more frames are taken
  bool fileFailed = false;      // the file could not be written: no more frames are taken
  double elapsedSeconds = 0.0;  // since start (frozen when full)
  int64_t framesHeld = 0;       // frames taken, written or still queued
  int64_t framesQueued = 0;     // of those, not yet compressed and written
  uint64_t writtenBytes = 0;    // JPEG bytes written to the file
  // Memory held for frames: the frame buffers and the compressed frames
  // waiting for an earlier one to be written (the sample tables, 20 bytes a
  // frame, apart).
  uint64_t heldBytes = 0;
  int64_t droppedFrames = 0;  // due frames not taken because the queue was full
  int width = 0, height = 0;  // the movie's frame size, once a frame was taken
};

struct RECORDING_RESULT {
  bool written = false;
  std::string path;      // the new file when written, e.g. "./recording_3.mov"
  std::string message;   // one line for the user, written or not, naming the file
  int64_t frames = 0;    // samples in the file
  double seconds = 0.0;  // the movie's duration
};

class REALTIME_RECORDER {
 public:
  explicit REALTIME_RECORDER(RECORDER_CLOCK clock = monotonicSeconds);
  // A recording still running is discarded: no file is written.
  ~REALTIME_RECORDER();

  REALTIME_RECORDER(const REALTIME_RECORDER&) = delete;
  REALTIME_RECORDER& operator=(const REALTIME_RECORDER&) = delete;

  // Begins a recording whose file goes into `folder` (e.g. "."): its
  // temporary file is made there now. False, with `failure` saying why, when
  // already recording, the folder is not a writable folder, or its disk has
  // less free space than the reserve.
  bool start(const std::string& folder, std::string& failure,
             const RECORDER_OPTIONS& options = RECORDER_OPTIONS());
  bool recording() const { return _recording; }

  // True when a frame should be handed to addFrame now: recording, a new slot
  // has begun since the last frame taken, and a frame buffer is free.
  bool frameDue();

  // Takes the frame due: row y starts at topRow + y * rowStride (negative for
  // bottom-up pixels as glReadPixels gives them), 3 bytes a pixel, RGB. If
  // frameDue() was not asked first, asks it. False when no frame was due
  // (nothing is taken then).
  bool addFrame(const unsigned char* topRow, int width, int height, std::ptrdiff_t rowStride);

  // Ends the recording: waits for the frames in the queue, ends the movie
  // (JPEG track, time scale 30, durations in slots) with its tables, and
  // gives it the name of a new recording_<n>.mov in the folder, never
  // replacing a file. Takes about as long as compressing the queued frames
  // and syncing the file. When the file cannot be written (disk full, folder
  // gone, no frames), `written` is false, message says why, and no file is
  // left. Not recording: a message saying so. The recorder can start again
  // after it.
  RECORDING_RESULT stop();

  // Cheap enough to call on every redraw for the panel.
  RECORDER_STATISTICS statistics() const;

 private:
  double now() const;
  // Stops taking frames when the file says so; true when frames may be taken.
  bool fileTakesFrames();
  // The queue's sink: each sample in order, on a worker thread.
  void sampleDone(size_t index, const std::vector<unsigned char>& jpeg, const std::string& failure);

  RECORDER_CLOCK _clock;
  RECORDER_OPTIONS _options;
  std::string _folder;
  bool _recording = false;
  bool _full = false;        // the disk's reserve reached
  bool _fileFailed = false;  // a write failed
  double _startTime = 0.0;
  double _endTime = 0.0;  // when full or failed: the time it was found
  FRAME_PACER _pacer;
  int64_t _dueSlot = -1;  // from frameDue, for the next addFrame
  std::vector<int64_t> _takenSlots;
  // Written by the queue's sink only, read after the queue finished.
  std::vector<size_t> _leftOut;  // frames that could not be compressed
  std::string _compressionFailure;
  // The file outlives the queue, whose workers write to it.
  std::unique_ptr<RECORDING_FILE> _file;
  std::unique_ptr<JPEG_QUEUE> _queue;  // made by the first frame, which fixes the size
};

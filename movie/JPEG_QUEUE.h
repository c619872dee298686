// JPEG_QUEUE: frames compressed to JPEG on worker threads, fed through a
// bounded set of frame buffers, and handed on in the order they came. The
// producer (one thread) asks for a free buffer, fills it with a frame of the
// queue's fixed size (top-down RGB rows, 3 * width bytes each, no padding)
// and submits it under the next sample index; a worker compresses it and,
// once every earlier sample has been handed on, hands its JPEG bytes to the
// sink (the movie file) and frees the buffer. When every buffer is waiting,
// being compressed or waiting for an earlier sample there is no free one: the
// producer then skips the frame rather than wait. Memory held is at most
// `capacity` frame buffers and as many compressed samples, however long the
// queue runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Compresses one frame of top-down RGB rows (3 * width bytes each, no padding)
// into `jpeg`; false with a message in `failure` when it cannot. Called on
// the queue's worker threads, several at once.
using JPEG_COMPRESSOR =
    std::function<bool(const unsigned char* rgb, int width, int height, int quality,
                       std::vector<unsigned char>& jpeg, std::string& failure)>;

// Receives sample `index`: its JPEG bytes, or no bytes and why the frame
// could not be compressed. Called on a worker thread, for indices 0, 1, 2, ...
// in turn, never two calls at once.
using JPEG_SINK = std::function<void(size_t index, const std::vector<unsigned char>& jpeg,
                                     const std::string& failure)>;

// The default compressor: libjpeg through compressJpegFrame, into memory.
bool compressJpegToMemory(const unsigned char* rgb, int width, int height, int quality,
                          std::vector<unsigned char>& jpeg, std::string& failure);

class JPEG_QUEUE {
 public:
  // Starts `workers` threads. Buffers are allocated when first needed, at
  // most `capacity` of them.
  JPEG_QUEUE(int width, int height, int quality, int capacity, int workers,
             JPEG_COMPRESSOR compressor, JPEG_SINK sink);
  // Compresses and hands on what was submitted, then stops the workers.
  ~JPEG_QUEUE();

  JPEG_QUEUE(const JPEG_QUEUE&) = delete;
  JPEG_QUEUE& operator=(const JPEG_QUEUE&) = delete;

  int width() const { return _width; }
  int height() const { return _height; }

  // A free frame buffer of width * height * 3 bytes, or nullptr when all
  // `capacity` are in use (or one cannot be allocated).
  unsigned char* acquire();
  // True when acquire would find or make a buffer (short of allocation failure).
  bool hasRoom() const;
  // Hands a buffer from acquire, filled, to the workers as the next sample
  // (indices 0, 1, 2, ... in the order of submission).
  void submit(unsigned char* buffer);

  // Waits until every submitted frame is compressed and handed to the sink,
  // then stops the workers.
  void finish();

  // Figures any thread may read while the queue runs.
  size_t handedBytes() const { return _handedBytes.load(); }    // JPEG bytes given to the sink
  size_t handedFrames() const { return _handedFrames.load(); }  // samples given, bytes or not
  size_t waitingBytes() const { return _waitingBytes.load(); }  // compressed, not yet given
  size_t bufferBytes() const { return _bufferBytes.load(); }

 private:
  struct JOB {
    unsigned char* buffer;
    size_t index;
  };
  struct COMPRESSED {
    unsigned char* buffer;  // kept busy until the sample is handed on
    std::vector<unsigned char> jpeg;
    std::string failure;
  };
  void work();
  // Hands on the samples that are next in order; called with the lock held,
  // by one worker at a time.
  void handOn(std::unique_lock<std::mutex>& lock);

  const int _width;
  const int _height;
  const int _quality;
  const int _capacity;
  const size_t _frameBytes;
  JPEG_COMPRESSOR _compressor;
  JPEG_SINK _sink;

  mutable std::mutex _mutex;
  std::condition_variable _jobReady;
  std::vector<std::unique_ptr<unsigned char[]>> _buffers;  // every buffer allocated
  std::vector<unsigned char*> _free;
  std::vector<JOB> _jobs;  // waiting, oldest first
  size_t _submitted = 0;
  std::map<size_t, COMPRESSED> _compressed;  // waiting for an earlier sample
  size_t _nextToHand = 0;
  bool _handing = false;  // a worker is handing samples on
  bool _stopping = false;
  std::vector<std::thread> _workers;

  std::atomic<size_t> _handedBytes{0};
  std::atomic<size_t> _handedFrames{0};
  std::atomic<size_t> _waitingBytes{0};
  std::atomic<size_t> _bufferBytes{0};
};

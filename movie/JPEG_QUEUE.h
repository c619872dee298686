// JPEG_QUEUE: frames compressed to JPEG on worker threads, fed through a
// bounded set of frame buffers. The producer (one thread) asks for a free
// buffer, fills it with a frame of the queue's fixed size (top-down RGB rows,
// 3 * width bytes each, no padding) and submits it under a sample index; a
// worker compresses it, keeps the JPEG bytes under that index and frees the
// buffer. When every buffer is waiting or being compressed there is no free
// one: the producer then skips the frame rather than wait. Memory held is the
// compressed samples plus at most `capacity` frame buffers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The default compressor: libjpeg through compressJpegFrame, into memory.
bool compressJpegToMemory(const unsigned char* rgb, int width, int height, int quality,
                          std::vector<unsigned char>& jpeg, std::string& failure);

class JPEG_QUEUE {
 public:
  // Starts `workers` threads. Buffers are allocated when first needed, at
  // most `capacity` of them.
  JPEG_QUEUE(int width, int height, int quality, int capacity, int workers,
             JPEG_COMPRESSOR compressor);
  // Compresses what was submitted, then stops the workers.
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
  // Hands a buffer from acquire, filled, to the workers as sample `index`
  // (indices 0, 1, 2, ... in the order of submission).
  void submit(unsigned char* buffer, size_t index);

  // Waits until every submitted frame is compressed, then stops the workers.
  void finish();

  // Compressed samples by index, moved out; call after finish. A sample that
  // could not be compressed is empty, and firstFailure says why.
  std::vector<std::vector<unsigned char>> takeSamples();
  std::string firstFailure() const;

  // Figures any thread may read while the queue runs.
  size_t compressedBytes() const { return _compressedBytes.load(); }
  size_t compressedFrames() const { return _compressedFrames.load(); }
  size_t bufferBytes() const { return _bufferBytes.load(); }

 private:
  struct JOB {
    unsigned char* buffer;
    size_t index;
  };
  void work();

  const int _width;
  const int _height;
  const int _quality;
  const int _capacity;
  const size_t _frameBytes;
  JPEG_COMPRESSOR _compressor;

  mutable std::mutex _mutex;
  std::condition_variable _jobReady;
  std::vector<std::unique_ptr<unsigned char[]>> _buffers;  // every buffer allocated
  std::vector<unsigned char*> _free;
  std::vector<JOB> _jobs;  // waiting, oldest first
  std::vector<std::vector<unsigned char>> _samples;
  std::string _firstFailure;
  bool _stopping = false;
  std::vector<std::thread> _workers;

  std::atomic<size_t> _compressedBytes{0};
  std::atomic<size_t> _compressedFrames{0};
  std::atomic<size_t> _bufferBytes{0};
};

// The worker threads and frame buffers of JPEG_QUEUE, and the in-memory
// compressor they use by default.
#include "JPEG_QUEUE.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "JPEG_FRAME.h"

// Runs compressJpegFrame on a stream that grows in memory, then copies the result into `jpeg`.
// Each call has its own stream and row table, so several workers can run it at once.
bool compressJpegToMemory(const unsigned char* rgb, int width, int height, int quality,
                          std::vector<unsigned char>& jpeg, std::string& failure) {
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // compressJpegFrame only reads the rows.
    rows[static_cast<size_t>(y)] =
        const_cast<unsigned char*>(rgb) + static_cast<size_t>(y) * 3 * static_cast<size_t>(width);
  }
  char* bytes = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&bytes, &size);
  if (stream == nullptr) {
    failure = std::string("could not open a memory stream: ") + std::strerror(errno);
    return false;
  }
  bool done = compressJpegFrame(stream, rows.data(), width, height, quality, failure);
  // bytes and size are valid only after a flush or close, so the stream is closed before they are
  // read. A close error is reported only if compression succeeded, which keeps the first reason.
  if (std::fclose(stream) != 0 && done) {
    failure = std::string("could not close a memory stream: ") + std::strerror(errno);
    done = false;
  }
  if (done) {
    // An exact copy: the stream's own buffer has room to spare.
    try {
      jpeg.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      failure = "out of memory for a compressed frame";
      done = false;
    }
  }
  // The stream's buffer belongs to the caller even after fclose, so it is freed on success and
  // failure alike.
  std::free(bytes);
  return done;
}

JPEG_QUEUE::JPEG_QUEUE(int width, int height, int quality, int capacity, int workers,
                       JPEG_COMPRESSOR compressor, JPEG_SINK sink)
    : _width(width),
      _height(height),
      _quality(quality),
      _capacity(capacity),
      _frameBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3),
      _compressor(compressor ? std::move(compressor) : JPEG_COMPRESSOR(compressJpegToMemory)),
      _sink(std::move(sink)) {
  assert(width > 0 && height > 0 && capacity > 0 && workers > 0);
  assert(_sink);
  // With each acquired buffer submitted once, none of these three lists outgrows `capacity`, so
  // later insertions under the lock do not reallocate.
  _buffers.reserve(static_cast<size_t>(capacity));
  _free.reserve(static_cast<size_t>(capacity));
  _jobs.reserve(static_cast<size_t>(capacity));
  for (int k = 0; k < workers; ++k) {
    _workers.emplace_back([this] { work(); });
  }
}

JPEG_QUEUE::~JPEG_QUEUE() {
  // The workers use the members, so they are joined before any member is destroyed. After an
  // earlier finish there is no thread left to join and this does nothing more.
  finish();
}

unsigned char* JPEG_QUEUE::acquire() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_free.empty()) {
    unsigned char* buffer = _free.back();
    _free.pop_back();
    return buffer;
  }
  if (static_cast<int>(_buffers.size()) >= _capacity) {
    return nullptr;
  }
  unsigned char* buffer = new (std::nothrow) unsigned char[_frameBytes];
  if (buffer != nullptr) {
    _buffers.emplace_back(buffer);
    _bufferBytes += _frameBytes;
  }
  return buffer;
}

bool JPEG_QUEUE::hasRoom() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return !_free.empty() || static_cast<int>(_buffers.size()) < _capacity;
}

void JPEG_QUEUE::submit(unsigned char* buffer) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    assert(!_stopping);
    // The index is assigned under the same lock as the insertion, so the order of the jobs and of
    // their indices agree.
    _jobs.push_back(JOB{buffer, _submitted++});
  }
  _jobReady.notify_one();
}

void JPEG_QUEUE::work() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    // Stopping alone does not end a worker: the jobs still queued are taken first.
    _jobReady.wait(lock, [this] { return _stopping || !_jobs.empty(); });
    if (_jobs.empty()) {
      return;  // stopping, and nothing left to compress
    }
    const JOB job = _jobs.front();
    _jobs.erase(_jobs.begin());
    // Compression runs without the lock, so that workers overlap and the producer can go on
    // acquiring and submitting.
    lock.unlock();

    COMPRESSED sample{job.buffer, {}, {}};
    if (!_compressor(job.buffer, _width, _height, _quality, sample.jpeg, sample.failure)) {
      // A failed frame still goes on as an empty sample with a reason; leaving it out would hold
      // up every later index at handOn.
      sample.jpeg.clear();
      if (sample.failure.empty()) {
        sample.failure = "a frame could not be compressed";
      }
    }

    lock.lock();
    // The size is read before the sample is moved into the map.
    _waitingBytes += sample.jpeg.size();
    _compressed.emplace(job.index, std::move(sample));
    if (!_handing) {
      handOn(lock);
    }
  }
}

void JPEG_QUEUE::handOn(std::unique_lock<std::mutex>& lock) {
  _handing = true;
  // A sample that arrives while the sink writes is taken by this loop too:
  // its worker saw _handing and left it here.
  while (!_compressed.empty() && _compressed.begin()->first == _nextToHand) {
    COMPRESSED sample = std::move(_compressed.begin()->second);
    _compressed.erase(_compressed.begin());
    lock.unlock();
    // The lock is released during the sink's write, but _nextToHand is stable: only the worker
    // that set _handing changes it. If sample 1 is compressed before sample 0, it waits in the
    // map, and the worker that brings 0 hands on both.
    _sink(_nextToHand, sample.jpeg, sample.failure);
    lock.lock();
    // The buffer becomes free only now, which also limits the compressed samples waiting to
    // `capacity`.
    _free.push_back(sample.buffer);
    _waitingBytes -= sample.jpeg.size();
    _handedBytes += sample.jpeg.size();
    ++_handedFrames;
    ++_nextToHand;
  }
  // Cleared under the same hold of the lock as the loop's last test, so no sample can slip in
  // between and be left behind.
  _handing = false;
}

void JPEG_QUEUE::finish() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Set under the lock, so a worker cannot miss the notification between testing the condition
    // and going to sleep.
    _stopping = true;
  }
  _jobReady.notify_all();
  for (std::thread& worker : _workers) {
    worker.join();
  }
  _workers.clear();
  assert(_compressed.empty());
}

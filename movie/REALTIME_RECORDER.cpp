// Real-time recording: pacing on the caller's thread, compression on the
// queue's, the file at the end.
#include "REALTIME_RECORDER.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "FRAME_FIT.h"
#include "RECORDING_FILE.h"

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

REALTIME_RECORDER::REALTIME_RECORDER(RECORDER_CLOCK clock) : _clock(std::move(clock)) {
  assert(_clock);
}

REALTIME_RECORDER::~REALTIME_RECORDER() = default;  // the queue joins its workers

double REALTIME_RECORDER::now() const {
  return _full ? _endTime : _clock();
}

bool REALTIME_RECORDER::start(const std::string& folder, std::string& failure,
                              const RECORDER_OPTIONS& options) {
  if (_recording) {
    failure = "already recording";
    return false;
  }
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    failure = "recording folder " + folder + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    failure = "recording folder " + folder + " is not writable";
    return false;
  }
  assert(options.quality >= 1 && options.quality <= 100);
  assert(options.queueCapacity >= 1 && options.workers >= 1);
  _options = options;
  _folder = folder;
  _recording = true;
  _full = false;
  _startTime = _clock();
  _pacer.start(_startTime);
  _dueSlot = -1;
  _takenSlots.clear();
  _queue.reset();
  return true;
}

bool REALTIME_RECORDER::frameDue() {
  if (!_recording || _full) {
    return false;
  }
  if (_dueSlot >= 0) {
    return true;  // asked again before addFrame
  }
  const int64_t slot = _pacer.dueSlot(_clock());
  if (slot < 0) {
    return false;
  }
  if (_queue && _queue->compressedBytes() >= _options.byteLimit) {
    _full = true;
    _endTime = _clock();
    return false;
  }
  if (_queue && !_queue->hasRoom()) {
    _pacer.blocked(slot);
    return false;
  }
  // Only this thread takes buffers: the room found stays until addFrame.
  _dueSlot = slot;
  return true;
}

bool REALTIME_RECORDER::addFrame(const unsigned char* topRow, int width, int height,
                                 std::ptrdiff_t rowStride) {
  assert(topRow != nullptr && width > 0 && height > 0);
  if (!frameDue()) {
    return false;
  }
  if (!_queue) {
    _queue.reset(new JPEG_QUEUE(width, height, _options.quality, _options.queueCapacity,
                                _options.workers, _options.compressor));
  }
  unsigned char* buffer = _queue->acquire();
  if (buffer == nullptr) {
    // Only when the first buffer cannot be allocated.
    _pacer.blocked(_dueSlot);
    _dueSlot = -1;
    return false;
  }
  fitFrame(topRow, width, height, rowStride, buffer, _queue->width(), _queue->height());
  _queue->submit(buffer, _takenSlots.size());
  _pacer.taken(_dueSlot);
  _takenSlots.push_back(_dueSlot);
  _dueSlot = -1;
  return true;
}

RECORDING_RESULT REALTIME_RECORDER::stop() {
  RECORDING_RESULT result;
  if (!_recording) {
    result.message = "Not recording: no movie written.";
    return result;
  }
  const int64_t length = _pacer.lengthAt(now());
  _recording = false;
  _dueSlot = -1;
  std::unique_ptr<JPEG_QUEUE> queue = std::move(_queue);
  std::vector<int64_t> takenSlots = std::move(_takenSlots);
  _takenSlots.clear();
  if (!queue) {
    result.message = "Recording not written: no frame was recorded.";
    return result;
  }
  queue->finish();
  std::vector<std::vector<unsigned char>> samples = queue->takeSamples();
  const std::string compressionFailure = queue->firstFailure();

  // A frame that could not be compressed is left out; the one before it
  // lasts in its place.
  size_t kept = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    if (!samples[k].empty()) {
      if (kept != k) {
        samples[kept] = std::move(samples[k]);
        takenSlots[kept] = takenSlots[k];
      }
      ++kept;
    }
  }
  const size_t left = samples.size() - kept;
  samples.resize(kept);
  takenSlots.resize(kept);
  if (kept == 0) {
    result.message =
        "Recording not written: no frame could be compressed (" + compressionFailure + ").";
    return result;
  }

  RECORDING_SAMPLES movie;
  movie.width = queue->width();
  movie.height = queue->height();
  movie.timeScale = FRAME_PACER::kSlotsPerSecond;
  movie.jpegs = &samples;
  movie.durations = FRAME_PACER::durations(takenSlots, length);
  uint64_t slots = 0;
  for (uint32_t duration : movie.durations) {
    slots += duration;
  }
  queue.reset();

  const RECORDING_FILE_RESULT file = writeRecordingFile(_folder, movie);
  if (!file.written) {
    result.message = "Recording not written to " + _folder + ": " + file.reason + ".";
    return result;
  }
  result.written = true;
  result.path = file.path;
  result.frames = static_cast<int64_t>(kept);
  result.seconds = static_cast<double>(slots) / FRAME_PACER::kSlotsPerSecond;
  char summary[96];
  std::snprintf(summary, sizeof(summary), " (%lld frames, %.1f s).",
                static_cast<long long>(result.frames), result.seconds);
  result.message = "Recording written to " + file.path + summary;
  if (left > 0) {
    result.message += " " + std::to_string(left) + (left == 1 ? " frame" : " frames") +
                      " could not be compressed and " + (left == 1 ? "was" : "were") +
                      " left out (" + compressionFailure + ").";
  }
  return result;
}

RECORDER_STATISTICS REALTIME_RECORDER::statistics() const {
  RECORDER_STATISTICS figures;
  if (!_recording) {
    return figures;
  }
  const double time = now();
  figures.recording = true;
  figures.full = _full;
  figures.elapsedSeconds = time - _startTime;
  figures.framesHeld = static_cast<int64_t>(_takenSlots.size());
  figures.droppedFrames = _pacer.dropped(time);
  if (_queue) {
    figures.framesQueued = figures.framesHeld - static_cast<int64_t>(_queue->compressedFrames());
    figures.compressedBytes = _queue->compressedBytes();
    figures.heldBytes = figures.compressedBytes + _queue->bufferBytes();
    figures.width = _queue->width();
    figures.height = _queue->height();
  }
  return figures;
}

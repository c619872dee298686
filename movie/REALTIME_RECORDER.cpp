// Real-time recording: pacing on the caller's thread, compression and the
// file's writes on the queue's, the file's tables at the end.
#include "REALTIME_RECORDER.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "FRAME_FIT.h"

// Records in real time by splitting the work between threads. start opens the file and sets the
// time origin, frameDue reserves a slot, addFrame fits the pixels into a queue buffer and notes
// the slot, and sampleDone, on a worker, appends the compressed frame to the file. stop joins the
// workers before it reads what they left, then turns the slots into durations and finishes the
// file. Entry k of _takenSlots belongs to the queue's frame k, which is how frames that failed to
// compress are matched to their slots.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

REALTIME_RECORDER::REALTIME_RECORDER(RECORDER_CLOCK clock) : _clock(std::move(clock)) {
  assert(_clock);
}

REALTIME_RECORDER::~REALTIME_RECORDER() {
  _queue.reset();  // joins the workers, which write to the file
  _file.reset();   // not finished: removed
}

// Time stands still once frames are no longer taken: if the disk reached its reserve at 12.0 s and
// stop() comes at 20.0 s, the movie's length is still worked out from 12.0.
double REALTIME_RECORDER::now() const {
  return (_full || _fileFailed) ? _endTime : _clock();
}

// Every check that can refuse comes before the first member is changed, so a refused start leaves
// a running recording, or the last state, as it was.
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
  RECORDING_FILE_OPTIONS fileOptions;
  fileOptions.diskReserve = options.diskReserve;
  fileOptions.wideOffsetsFrom = options.wideOffsetsFrom;
  std::unique_ptr<RECORDING_FILE> file(new RECORDING_FILE);
  std::string reason;
  if (!file->open(folder, fileOptions, reason)) {
    failure = "recording folder " + folder + ": " + reason;
    return false;
  }
  _options = options;
  _folder = folder;
  _recording = true;
  _full = false;
  _fileFailed = false;
  // One clock reading serves both _startTime and the pacer, so that elapsed time and slots count
  // from the same instant.
  _startTime = _clock();
  _pacer.start(_startTime);
  _dueSlot = -1;
  _takenSlots.clear();
  _leftOut.clear();
  _compressionFailure.clear();
  _queue.reset();
  _file = std::move(file);
  return true;
}

// The first cause found is latched and wins: later calls return at the top, so _endTime keeps the
// moment of that first finding. A failed file is looked at before low space, so it is the one
// recorded when both hold.
bool REALTIME_RECORDER::fileTakesFrames() {
  if (_full || _fileFailed) {
    return false;
  }
  if (_file->failed()) {
    _fileFailed = true;
  } else if (_file->spaceLow()) {
    _full = true;
  } else {
    return true;
  }
  _endTime = _clock();
  return false;
}

// The file is checked even when a slot is already reserved, so a yes given earlier can still turn
// into a no in addFrame. Otherwise the reserved slot stays in _dueSlot until addFrame uses it, and
// asking twice does not use up a second one.
bool REALTIME_RECORDER::frameDue() {
  if (!_recording || !fileTakesFrames()) {
    return false;
  }
  if (_dueSlot >= 0) {
    return true;  // asked again before addFrame
  }
  const int64_t slot = _pacer.dueSlot(_clock());
  if (slot < 0) {
    return false;
  }
  // Before the first frame there is no queue, and so nothing that could be full.
  if (_queue && !_queue->hasRoom()) {
    _pacer.blocked(slot);
    return false;
  }
  // Only this thread takes buffers: the room found stays until addFrame.
  _dueSlot = slot;
  return true;
}

// An empty `jpeg` marks a frame that could not be compressed; only the first reason is kept, for
// the message of stop(). A failed write is not handled here: the drawing thread learns of it from
// the file's failed().
void REALTIME_RECORDER::sampleDone(size_t index, const std::vector<unsigned char>& jpeg,
                                   const std::string& failure) {
  if (jpeg.empty()) {
    _leftOut.push_back(index);
    if (_compressionFailure.empty()) {
      _compressionFailure = failure;
    }
    return;
  }
  _file->addSample(jpeg);
}

bool REALTIME_RECORDER::addFrame(const unsigned char* topRow, int width, int height,
                                 std::ptrdiff_t rowStride) {
  assert(topRow != nullptr && width > 0 && height > 0);
  if (!frameDue()) {
    return false;
  }
  if (!_queue) {
    _queue.reset(
        new JPEG_QUEUE(width, height, _options.quality, _options.queueCapacity, _options.workers,
                       _options.compressor,
                       [this](size_t index, const std::vector<unsigned char>& jpeg,
                              const std::string& failure) { sampleDone(index, jpeg, failure); }));
  }
  unsigned char* buffer = _queue->acquire();
  if (buffer == nullptr) {
    // Only when the first buffer cannot be allocated.
    _pacer.blocked(_dueSlot);
    _dueSlot = -1;
    return false;
  }
  fitFrame(topRow, width, height, rowStride, buffer, _queue->width(), _queue->height());
  _queue->submit(buffer);
  // Recorded only after the submit, in the same order, which keeps _takenSlots in step with the
  // indices sampleDone gets.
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
  fileTakesFrames();  // a disk that filled since the last frame ends the movie there
  // Taken before the queue is joined, so that the time spent compressing the last frames does not
  // lengthen the movie.
  const double end = now();
  const int64_t length = _pacer.lengthAt(end);
  _recording = false;
  _dueSlot = -1;
  // The frame size is known only to the queue, so it is read before the queue goes.
  const int width = _queue ? _queue->width() : 0;
  const int height = _queue ? _queue->height() : 0;
  const bool framesTaken = _queue != nullptr;
  _queue.reset();  // every frame compressed and handed to the file
  std::unique_ptr<RECORDING_FILE> file = std::move(_file);
  std::vector<int64_t> takenSlots = std::move(_takenSlots);
  _takenSlots.clear();
  if (!framesTaken) {
    result.message = "Recording not written: no frame was recorded.";
    return result;  // the file goes with `file`
  }

  // A frame that could not be compressed is left out; the one before it
  // lasts in its place. The sink saw the frames in order, so _leftOut is sorted.
  size_t kept = 0;
  size_t nextLeftOut = 0;
  // Closes the gaps in place; `kept` never passes `k`, so no slot is overwritten before it is
  // read. Slots {0, 1, 3, 4} with _leftOut {1} become {0, 3, 4}, and the frame at slot 0 then
  // lasts 3 slots.
  for (size_t k = 0; k < takenSlots.size(); ++k) {
    if (nextLeftOut < _leftOut.size() && _leftOut[nextLeftOut] == k) {
      ++nextLeftOut;
      continue;
    }
    takenSlots[kept++] = takenSlots[k];
  }
  const size_t left = takenSlots.size() - kept;
  takenSlots.resize(kept);
  const std::string compressionFailure = _compressionFailure;
  _leftOut.clear();
  _compressionFailure.clear();
  if (kept == 0) {
    result.message =
        "Recording not written: no frame could be compressed (" + compressionFailure + ").";
    return result;
  }

  const std::vector<uint32_t> durations = FRAME_PACER::durations(takenSlots, length);
  takenSlots = std::vector<int64_t>();
  uint64_t slots = 0;
  for (uint32_t duration : durations) {
    slots += duration;
  }
  const RECORDING_FILE_RESULT written =
      file->finish(width, height, FRAME_PACER::kSlotsPerSecond, durations);
  if (!written.written) {
    result.message = "Recording not written to " + _folder + ": " + written.reason + ".";
    return result;
  }
  result.written = true;
  result.path = written.path;
  result.frames = static_cast<int64_t>(kept);
  // The sum of the durations written, not the clock's reading: 95 slots give 3.17 s, shown as 3.2.
  result.seconds = static_cast<double>(slots) / FRAME_PACER::kSlotsPerSecond;
  char summary[96];
  std::snprintf(summary, sizeof(summary), " (%lld frames, %.1f s).",
                static_cast<long long>(result.frames), result.seconds);
  result.message = "Recording written to " + written.path + summary;
  if (_full) {
    char disk[160];
    std::snprintf(disk, sizeof(disk),
                  " It stopped taking frames at %.1f s: its disk had less than %.0f MB free.",
                  end - _startTime, _options.diskReserve / 1048576.0);
    result.message += disk;
  }
  if (left > 0) {
    result.message += " " + std::to_string(left) + (left == 1 ? " frame" : " frames") +
                      " could not be compressed and " + (left == 1 ? "was" : "were") +
                      " left out (" + compressionFailure + ").";
  }
  return result;
}

// When not recording, the defaults are returned before _file is touched, since stop() has moved it
// away.
RECORDER_STATISTICS REALTIME_RECORDER::statistics() const {
  RECORDER_STATISTICS figures;
  if (!_recording) {
    return figures;
  }
  const double time = now();
  figures.recording = true;
  figures.full = _full;
  figures.fileFailed = _fileFailed || _file->failed();  // at once, not at the next frame
  figures.elapsedSeconds = time - _startTime;
  figures.framesHeld = static_cast<int64_t>(_takenSlots.size());
  figures.droppedFrames = _pacer.dropped(time);
  figures.writtenBytes = _file->sampleBytes();
  if (_queue) {
    // Taken less handed to the sink: 10 taken and 7 handed leave 3 in the queue.
    figures.framesQueued = figures.framesHeld - static_cast<int64_t>(_queue->handedFrames());
    figures.heldBytes = _queue->waitingBytes() + _queue->bufferBytes();
    figures.width = _queue->width();
    figures.height = _queue->height();
  }
  return figures;
}

/*
 * Follows a stream and hands its frames to the model. open comes first, since it sets the name and
 * checks the frame size; start then shows a first frame or a blank one, and repeated calls of
 * update take what follows. update also turns stalls and changes of producer into messages, and
 * remembers what it has said so that a lasting state is not announced on every call. rate and
 * status read the arrival times and counts it leaves.
 */
#include "LIVE_FEED.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "EXPLORER_MEMORY.h"
#include "MEMORY_GUARD.h"

namespace {

// The span of arrivals the rate is measured over.
const std::chrono::milliseconds kRateSpan(1000);

}  // namespace

bool LIVE_FEED::open(const std::string& name, std::string& error) {
  if (!_reader.open(name, error)) {
    return false;
  }
  _name = name;
  // The cast comes first so that the product is worked out in long long. On refusal the reader is
  // closed again before returning.
  if (!MEMORY_GUARD().fits((long long)_reader.xRes() * _reader.yRes() * windowBytesPerCell())) {
    error = "stream '" + name + "': frames of " + std::to_string(_reader.xRes()) + " x " +
            std::to_string(_reader.yRes()) + " cells do not fit the memory free";
    _reader.close();
    return false;
  }
  _producers = _reader.producers();
  return true;
}

void LIVE_FEED::showBlank(EXPLORER_MODEL& model) const {
  LOADED_FIELD picture;
  picture.cells.resizeAndWipe(_reader.xRes(), _reader.yRes());
  picture.info.format = "live stream, no frame yet";
  picture.info.type = "float32";
  model.adopt(std::move(picture), pictureName());
}

bool LIVE_FEED::start(EXPLORER_MODEL& model, bool forFrameOnly, std::vector<std::string>& messages,
                      std::string& error) {
  // With a window, a missing first frame is no failure: after a wait of up to 1000 ms a blank
  // picture stands in. A run that must write a frame fails instead, and at once when no producer
  // is alive.
  if (!forFrameOnly) {
    if (!update(model, 1000, messages)) {
      showBlank(model);
      messages.push_back("stream '" + _name + "': no frame yet, waiting for one");
    }
    return true;
  }
  if (!_reader.alive()) {
    error = "stream '" + _name + "' has no producer publishing: no frame to write";
    return false;
  }
  if (!update(model, kLiveFirstFrameMs, messages)) {
    error = "stream '" + _name + "': no frame came within " +
            std::to_string(kLiveFirstFrameMs / 1000) + " s";
    return false;
  }
  return true;
}

bool LIVE_FEED::update(EXPLORER_MODEL& model, int timeoutMs, std::vector<std::string>& messages) {
  if (!active()) {
    return false;
  }
  long long frame = 0;
  long long skipped = 0;
  if (!_reader.next(_taken, frame, skipped, timeoutMs)) {
    FIELD_STREAM_READER::STOPPED_WRITER writer;
    // The same stalled writer is reported once: _stoppedWriter holds its number until another one
    // is reported or a frame arrives and resets it to -1.
    if (_reader.stoppedWriter(writer, kLiveStallMs) && writer.writer != _stoppedWriter) {
      _stoppedWriter = writer.writer;
      messages.push_back("stream '" + _name + "': rank " + std::to_string(writer.writer) +
                         " stopped publishing at step " + std::to_string(writer.step) +
                         ": showing step " + std::to_string(_frame));
    }
    if (!_stopped && !_reader.alive()) {
      noteStopped(messages);
    }
    return false;
  }
  _stoppedWriter = -1;
  if (_reader.producers() != _producers) {
    _producers = _reader.producers();
    // Arrivals from the former producer are dropped, so the rate does not span the gap between the
    // two.
    _arrivals.clear();
    messages.push_back("stream '" + _name + "': a new producer (pid " +
                       std::to_string(_reader.producerPid()) + ") publishes " +
                       std::to_string(_taken.xRes()) + " x " + std::to_string(_taken.yRes()) +
                       " frames");
  }
  _stopped = false;
  // Memory is checked only when the size differs from the picture the model already holds.
  const bool sizeChanged = _taken.xRes() != model.xRes() || _taken.yRes() != model.yRes();
  if (sizeChanged && !MEMORY_GUARD().fits((long long)_taken.totalCells() * windowBytesPerCell())) {
    messages.push_back("stream '" + _name + "': frames of " + std::to_string(_taken.xRes()) +
                       " x " + std::to_string(_taken.yRes()) +
                       " cells do not fit the memory free: frame " + std::to_string(frame) +
                       " not shown");
    return false;
  }
  LOADED_FIELD picture;
  // The cells are moved, not copied, so from here on they are read through picture.cells; _taken
  // is filled again by the next call.
  picture.cells = std::move(_taken);
  picture.info.format = "live stream";
  picture.info.type = "float32";
  picture.info.picture = false;
  for (int i = 0; i < picture.cells.totalCells(); i++) {
    if (!std::isfinite(picture.cells[i])) {
      picture.info.missingCells++;
    }
  }
  model.adopt(std::move(picture), pictureName());
  _frame = frame;
  _skipped += skipped;
  const auto now = std::chrono::steady_clock::now();
  _arrivals.push_back(now);
  // Arrivals older than the span go, but the last two stay, so a stream slower than one frame a
  // second still has a rate.
  while (_arrivals.size() > 2 && now - _arrivals.front() > kRateSpan) {
    _arrivals.pop_front();
  }
  return true;
}

void LIVE_FEED::noteStopped(std::vector<std::string>& messages) {
  _stopped = true;
  // With no arrivals left, rate gives 0 until two new frames have come.
  _arrivals.clear();
  const std::string shown =
      _frame > 0 ? "showing its last frame, " + std::to_string(_frame) : "no frame came";
  if (_reader.ended()) {
    messages.push_back("stream '" + _name + "' ended: " + shown);
  } else {
    messages.push_back("stream '" + _name + "': its producer (pid " +
                       std::to_string(_reader.producerPid()) + ") is gone: " + shown);
  }
}

double LIVE_FEED::rate() const {
  if (_arrivals.size() < 2) {
    return 0;
  }
  const double seconds =
      std::chrono::duration<double>(_arrivals.back() - _arrivals.front()).count();
  // Counts the intervals, not the arrivals: 11 arrivals spread over 1 second give 10 frames/s.
  // Arrivals at the same instant give 0 rather than a division by zero.
  return seconds > 0 ? (_arrivals.size() - 1) / seconds : 0;
}

std::string LIVE_FEED::status() const {
  char line[160];
  if (_stopped) {
    std::snprintf(line, sizeof(line), "frame %lld, %lld skipped (producer gone)", _frame, _skipped);
  } else {
    std::snprintf(line, sizeof(line), "frame %lld at %.1f frames/s, %lld skipped", _frame, rate(),
                  _skipped);
  }
  return line;
}

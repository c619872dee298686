// LIVE_FEED: the explorer following a live stream (--live NAME): it takes the
// newest frame a running program published (FIELD_STREAM_READER) into the
// model as the picture, counts frames and their rate, and says when the
// producer ends or dies (the model keeps its last frame), when a new one
// takes the name over, and which rank of a stream of slabs stopped.
#ifndef LIVE_FEED_H
#define LIVE_FEED_H

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "EXPLORER_MODEL.h"
#include "FIELD_STREAM.h"

// How long a headless live run waits for a frame.
const int kLiveFirstFrameMs = 10000;
// How long a rank of a stream of slabs may stay behind the others before
// it is said to have stopped.
const int kLiveStallMs = 10000;

class LIVE_FEED {
 public:
  // Opens stream `name`; false with a message when it is not there, is no
  // valid stream, or its frames would not fit the memory free.
  bool open(const std::string& name, std::string& error);
  bool active() const { return _reader.opened(); }
  const std::string& name() const { return _name; }
  // The model's name for the picture of the stream: "live:NAME".
  std::string pictureName() const { return "live:" + _name; }

  // True while a producer publishes under the name.
  bool alive() { return _reader.alive(); }

  // Waits up to timeoutMs (0: not at all) for a frame newer than the one
  // shown and gives it to the model; true when one came. Lines for the
  // console (the producer ended, died, or was replaced) are appended to
  // `messages`.
  bool update(EXPLORER_MODEL& model, int timeoutMs, std::vector<std::string>& messages);
  // The first picture of a live run. For a window, the newest frame, or an
  // empty one of the stream's size when none comes within a second. For a
  // headless run (forFrameOnly), a frame from a live producer, waited for
  // up to kLiveFirstFrameMs; false with a message when none comes.
  bool start(EXPLORER_MODEL& model, bool forFrameOnly, std::vector<std::string>& messages,
             std::string& error);

  long long frame() const { return _frame; }
  long long skipped() const { return _skipped; }
  // Frames shown a second, over the last second or so; 0 with fewer than two.
  double rate() const;
  // One line for the panel: "frame 120 at 59.8 frames/s, 3 skipped", or
  // "frame 120, 3 skipped (producer gone)".
  std::string status() const;

 private:
  void noteStopped(std::vector<std::string>& messages);
  // An empty frame of the stream's size for the model, before any came.
  void showBlank(EXPLORER_MODEL& model) const;

  FIELD_STREAM_READER _reader;
  std::string _name;
  FIELD_2D _taken;
  long long _frame = 0;
  long long _skipped = 0;
  int _producers = 0;
  bool _stopped = false;    // the end of the producer followed was reported
  int _stoppedWriter = -1;  // the rank of a stream of slabs said to have stopped
  std::deque<std::chrono::steady_clock::time_point> _arrivals;
};

#endif

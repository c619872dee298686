// Helpers of the recorder tests: a fake clock the test moves, a compressor the
// test can hold up, frames that say which they are, a picture like the
// explorer's window, and the sample tables of a written movie read back by
// the atom walker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "REALTIME_RECORDER.h"
#include "movie_test_support.h"

// A clock that stands still until the test sets it.
struct FAKE_CLOCK {
  double seconds = 1000.0;  // not zero: times are taken from the start
  RECORDER_CLOCK function() {
    return [this] { return seconds; };
  }
};

// A compressor that waits while the gate is closed, then compresses with
// libjpeg; counts the frames it was given.
class GATED_COMPRESSOR {
 public:
  JPEG_COMPRESSOR function();
  void open();
  int calls();  // frames it has begun on, waiting or not
  // Waits (deadline 20 s) until it has begun on `count` frames.
  bool waitForCalls(int count);

 private:
  std::mutex _mutex;
  std::condition_variable _opened;
  std::condition_variable _called;
  bool _open = false;
  int _calls = 0;
};

// A frame of one flat colour that tells frame `index` apart (up to 200).
BYTES indexFrame(int width, int height, int index);
// The index indexFrame encoded in a decoded colour, or -1.
int frameIndexOf(const uint8_t* rgb);

// A frame like the explorer's window: a smooth field in a colour map on the
// left, a speckled spectrum with a bright centre on the right, a panel with
// rows of text-like marks; `index` moves it a little.
BYTES explorerLikeFrame(int width, int height, int index);

// Waits (deadline 20 s) until a frame buffer is free, so that a test feeding
// frames faster than they compress drops none; false at the deadline.
bool waitForRoom(const REALTIME_RECORDER& recorder, int capacity);

// Sets the clock to `t`, and offers the frame when one is due; true when it
// was taken.
bool drawAt(REALTIME_RECORDER& recorder, FAKE_CLOCK& clock, double t, const BYTES& rgb, int width,
            int height);

// A whole recording on a fake clock: draws `framesPerSecond` times a second
// for `seconds`, draw k showing frameOf(k), waiting for room before each draw
// so that none is dropped, then stops.
RECORDING_RESULT recordAtRate(const std::string& folder, int framesPerSecond, double seconds,
                              int width, int height, const std::function<BYTES(int)>& frameOf,
                              const RECORDER_OPTIONS& options = RECORDER_OPTIONS());

// The sample tables of a written movie, as our atom walker reads them.
struct MOVIE_TABLES {
  std::string problem;  // empty when the file walked cleanly
  uint32_t timeScale = 0;
  uint32_t movieDuration = 0;
  uint32_t mediaDuration = 0;
  int width = 0, height = 0;        // from the sample description
  std::vector<uint32_t> durations;  // stts expanded, one per sample
  std::vector<uint32_t> sizes;      // stsz
  std::vector<uint64_t> offsets;    // stco or co64
  std::string offsetTable;          // "stco" or "co64"
  std::vector<std::string> topLevel;
  uint64_t mdatHead = 0;   // bytes of mdat's head: 8, or 16 in the large form
  uint64_t mdatSize = 0;   // its whole size, head included
  uint64_t mdatStart = 0;  // its first byte
};
MOVIE_TABLES readMovieTables(const BYTES& file);

// Durations as a histogram: duration -> samples.
std::map<uint32_t, int> histogram(const std::vector<uint32_t>& durations);

// The frames of a stack handed to a writer one at a time (writeDataFrames,
// SCIENTIFIC_FORMATS.h), so that a long stack need not be held in memory:
// the source fills frame t when asked, in order from 0, each once.
// FRAME_PULL asks it and checks what it gives.
#ifndef FRAME_SOURCE_H
#define FRAME_SOURCE_H

#include <functional>
#include <string>

#include "FIELD_2D.h"

// Frame t into `out`; false with the reason stops the write.
using FRAME_SOURCE = std::function<bool(int t, FIELD_2D& out, std::string& reason)>;

class FRAME_PULL {
 public:
  FRAME_PULL(int frames, const FRAME_SOURCE& source) : _frames(frames), _source(source) {}
  // Frame t into `frame`: false with the reason when there are no frames,
  // when the source fails, when frame 0 has no cells or a later frame
  // another size than frame 0's.
  bool pull(int t, FIELD_2D& frame, std::string& reason);

 private:
  int _frames;
  const FRAME_SOURCE& _source;
  int _width = 0, _height = 0;  // frame 0's
};

#endif

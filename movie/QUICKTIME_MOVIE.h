// QUICKTIME_MOVIE: records the window frame by frame as raw top-down RGB rows
// and writes the recorded frames as a QuickTime movie of JPEG samples at 30
// frames per second ("mdat" with the samples first, then "moov").
//
// The first frame fixes the movie's size; a frame of another size is not
// added. Capture stops adding frames, keeping those it holds, once another
// frame would eat into the system's memory reserve. writeMovie reports any
// failure on standard output and returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "MEMORY_GUARD.h"

struct WRITE_STATUS;

class QUICKTIME_MOVIE {
 public:
  QUICKTIME_MOVIE();
  ~QUICKTIME_MOVIE();

  QUICKTIME_MOVIE(const QUICKTIME_MOVIE&) = delete;
  QUICKTIME_MOVIE& operator=(const QUICKTIME_MOVIE&) = delete;

  // Reads the back buffer of the current GLUT window (call after drawing,
  // before the swap) and adds it as the next frame.
  void addFrameGL();

  // Adds one frame of RGB bytes: row y starts at topRow + y * rowStride (a
  // negative stride takes bottom-up pixels). False, with one line on standard
  // output, when the frame is not added.
  bool addFrame(const unsigned char* topRow, int width, int height, std::ptrdiff_t rowStride);

  void writeMovie(const char* filename);

  // Back to the newly built state: frames released, size unset.
  void reset();

  void Write_Identity_Matrix(FILE* file);

  int width() const { return _width; }
  int height() const { return _height; }
  int frameCount() const { return _frameCount; }
  int rowCount() const { return static_cast<int>(_rows.size()); }
  // Stored row `index`: frame k is rows k * height() to (k + 1) * height() - 1, top first.
  const unsigned char* row(int index) const;

  // Where the memory check reads its figures; tests point it at a file of their own.
  void setMemoryGuard(const MEMORY_GUARD& guard) { _memoryGuard = guard; }

 private:
  void releaseRows();
  // Size and memory checks before a frame is taken; prints why when it is not.
  bool admits(int width, int height);
  void reportMemoryFull();
  bool storeFrame(const unsigned char* topRow, int width, int height, std::ptrdiff_t rowStride);
  bool writeContents(FILE* file, WRITE_STATUS& status);
  void write32(FILE* file, uint32_t value);
  void write16(FILE* file, uint16_t value);

  int _width;
  int _height;
  std::vector<unsigned char*> _rows;
  int _frameCount;
  bool _hostByteOrder;

  // addFrameGL's read-back of the window, bottom row first; kept between
  // frames of one movie, released by reset.
  std::vector<unsigned char> _readBack;

  MEMORY_GUARD _memoryGuard;
  bool _memoryFullReported;    // the "memory full" line is printed once per movie
  bool _sizeMismatchReported;  // one line per run of wrongly sized frames
};

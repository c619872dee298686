// writeRecordingFile: a QuickTime movie of already compressed JPEG samples,
// written to a new file "recording_<n>.mov" in a folder, n the smallest number
// not yet taken. No earlier file is ever replaced, and no file of that name
// exists until the movie is complete: it is written first under a temporary
// name beside it ("recording.<pid>.<k>.part", created exclusively), synced,
// then linked to its final name (which fails rather than replace) and the
// temporary name removed. On any failure the temporary file is removed and
// nothing is left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RECORDING_SAMPLES {
  int width = 0;
  int height = 0;
  uint32_t timeScale = 30;
  const std::vector<std::vector<unsigned char>>* jpegs = nullptr;  // one per sample
  std::vector<uint32_t> durations;                                 // one per sample
};

struct RECORDING_FILE_RESULT {
  bool written = false;
  std::string path;    // the final file when written
  std::string reason;  // why not, when not written
};

RECORDING_FILE_RESULT writeRecordingFile(const std::string& folder,
                                         const RECORDING_SAMPLES& samples);

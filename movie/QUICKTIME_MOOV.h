// writeMovieAtom: the "moov" tree of a QuickTime movie of one JPEG video track
// with one sample per chunk, given the frame size, the time scale, where each
// sample lies in the file, how large it is and how long it lasts. The samples
// themselves ("mdat") are the caller's; QUICKTIME_MOVIE and REALTIME_RECORDER
// both describe theirs through this one writer. All numbers are big-endian.
// Chunk offsets are 32-bit ("stco") while they fit, 64-bit ("co64") once one
// of them passes 4 GiB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "QUICKTIME_ATOM.h"

// One "stts" entry: `count` consecutive samples lasting `duration` each.
struct TIME_TO_SAMPLE {
  uint32_t count;
  uint32_t duration;  // in time scale units
};

struct MOVIE_TRACK {
  int width = 0;
  int height = 0;
  uint32_t timeScale = 30;             // units per second
  std::vector<uint64_t> chunkOffsets;  // from the start of the file, one per sample
  std::vector<uint32_t> sampleSizes;   // bytes, one per sample
  std::vector<TIME_TO_SAMPLE> timeToSample;
  // An offset at or past this one makes the table "co64"; at most 4 GiB, the
  // first offset "stco" cannot hold. Tests lower it to make "co64" small.
  uint64_t wideOffsetsFrom = kWideOffsetsNeeded;

  static constexpr uint64_t kWideOffsetsNeeded = 1ull << 32;
};

// Sample durations in order, run-length coded as "stts" entries.
std::vector<TIME_TO_SAMPLE> timeToSampleOf(const std::vector<uint32_t>& durations);

// Writes the "moov" atom at the stream's position; failures go to `status`.
void writeMovieAtom(FILE* file, const MOVIE_TRACK& track, WRITE_STATUS& status);

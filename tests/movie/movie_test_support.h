// Helpers of the movie tests, written apart from the movie writer so that they
// check it rather than repeat it: fixture frames, an atom walker of our own, a
// libjpeg decoder, stdout capture and a runner for tools. The temporary
// folder comes from test_support.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QUICKTIME_MOVIE.h"
#include "temp_dir.h"

using BYTES = std::vector<uint8_t>;

// A lopsided frame of 3 by 2 solid blocks in six distinct colours, the
// palette rotated by `shift` so that consecutive frames differ.
struct BLOCK_FRAME {
  int width = 0;
  int height = 0;
  BYTES rgb;               // top row first
  uint8_t block[2][3][3];  // [block row from the top][block column][channel]
};
BLOCK_FRAME makeBlockFrame(int width, int height, int shift);

// Random bytes: hardly compressible, to make large samples.
BYTES makeNoiseFrame(int width, int height, unsigned seed);

// One atom found in the file.
struct ATOM {
  std::string type;
  uint64_t offset = 0;
  uint64_t size = 0;
  int depth = 0;
  uint64_t head = 8;  // 16 for the large form: size field 1, a 64-bit size after the type
};
// Walks the whole file; containers are descended into ("dref" and "stsd"
// after their 8-byte table head). Atoms of the large form are read too.
// Records problems instead of throwing.
std::vector<ATOM> walkAtoms(const BYTES& file, std::string& problem);

uint32_t readBig32(const BYTES& bytes, uint64_t at);
uint64_t readBig(const BYTES& bytes, uint64_t at, int width);

BYTES readFile(const std::string& path);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// A JPEG stream decoded by libjpeg to RGB, top row first; false with a message
// when libjpeg refuses it.
bool decodeJpeg(const uint8_t* data, size_t size, int& width, int& height, BYTES& rgb,
                std::string& problem);

// Runs `work` with file descriptor 1 redirected, and returns what it printed.
std::string captureStdout(const std::function<void()>& work);

// The full path of a program on PATH, or empty.
std::string findProgram(const std::string& name);

// The value of `key` in the "key=value" lines of ffprobe's default writer,
// or "<missing>".
std::string probeValue(const std::string& output, const std::string& key);

// Runs a shell command, returning its standard output and error together and
// its exit status.
std::string runCommand(const std::string& command, int& status);

// A movie holding the given block frames, written to `path`; returns stdout.
std::string writeMovieOf(const std::vector<BLOCK_FRAME>& frames, const std::string& path);

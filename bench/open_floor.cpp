// bench_open_floor FILE.npy: the floor of opening a big .npy in the explorer,
// for bench/compare: a bare loop that reads the array's cells into floats
// the way the reader does (a band of rows per core, each row pread straight
// into its place, the file's first row at the top) and then makes one r2c
// transform of them (REAL_FFT::forward, fresh buffers, as the explorer's
// first transform). Only little-endian float32 arrays in C order are read.
// Prints "read SECONDS", "transform SECONDS", "cores N" and "hwm_kb N" (the
// peak resident size), one a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "FIELD_2D.h"
#include "REAL_FFT.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return -1;
  }
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof(line), status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kb = std::atol(line + 6);
    }
  }
  std::fclose(status);
  return kb;
}

// The header's length and the shape (H, W) of a version 1.0 '<f4' C-order
// array; false for anything else.
bool readHeader(int fd, long long& dataOffset, int& height, int& width) {
  unsigned char prefix[10];
  if (pread(fd, prefix, sizeof(prefix), 0) != static_cast<ssize_t>(sizeof(prefix)) ||
      prefix[6] != 1) {
    return false;
  }
  const int length = prefix[8] | prefix[9] << 8;
  std::string text(static_cast<size_t>(length), '\0');
  if (pread(fd, &text[0], text.size(), 10) != static_cast<ssize_t>(text.size())) {
    return false;
  }
  dataOffset = 10 + length;
  const size_t shape = text.find("'shape': (");
  return text.find("'<f4'") != std::string::npos &&
         text.find("'fortran_order': False") != std::string::npos && shape != std::string::npos &&
         std::sscanf(text.c_str() + shape, "'shape': (%d, %d)", &height, &width) == 2 &&
         height > 0 && width > 0;
}

bool readRows(int fd, long long offset, FIELD_2D& cells) {
  const int height = cells.yRes();
  const int width = cells.xRes();
  const size_t rowBytes = sizeof(float) * static_cast<size_t>(width);
  const int threads = static_cast<int>(
      std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), height)));
  std::vector<char> ok(static_cast<size_t>(threads), 1);
  const auto band = [&](int t) {
    for (int r = height * static_cast<long long>(t) / threads;
         r < height * static_cast<long long>(t + 1) / threads; r++) {
      char* row =
          reinterpret_cast<char*>(cells.data() + static_cast<size_t>(height - 1 - r) * width);
      size_t done = 0;
      while (done < rowBytes) {
        const ssize_t got = pread(fd, row + done, rowBytes - done,
                                  static_cast<off_t>(offset + r * static_cast<long long>(rowBytes) +
                                                     static_cast<long long>(done)));
        if (got <= 0) {
          ok[static_cast<size_t>(t)] = 0;
          return;
        }
        done += static_cast<size_t>(got);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; t++) {
    workers.emplace_back(band, t);
  }
  band(0);
  for (std::thread& worker : workers) {
    worker.join();
  }
  return std::all_of(ok.begin(), ok.end(), [](char good) { return good != 0; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.npy (little-endian float32, C order)\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  long long offset = 0;
  int height = 0, width = 0;
  if (fd < 0 || !readHeader(fd, offset, height, width)) {
    std::fprintf(stderr, "%s: not a version 1.0 little-endian float32 C-order .npy\n", argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  FIELD_2D cells = FIELD_2D::unwiped(width, height);
  if (!readRows(fd, offset, cells)) {
    std::fprintf(stderr, "%s: its data ends early\n", argv[1]);
    return 1;
  }
  const double read = secondsSince(start);
  close(fd);
  const auto transformStart = std::chrono::steady_clock::now();
  REAL_FFT spectrum;
  spectrum.forward(cells);
  const double transform = secondsSince(transformStart);
  std::printf("read %.6f\ntransform %.6f\ncores %u\nhwm_kb %ld\n", read, transform,
              std::max(1u, std::thread::hardware_concurrency()), peakResidentKb());
  return 0;
}

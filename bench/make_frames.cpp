// bench_frames FILE: writes the 60 frames of 850 x 850 that the movie
// benchmarks compress, as raw top-down RGB bytes, for an outside encoder to
// compress the very same pictures.
#include <cstdio>

#include "bench_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_frames FILE\n");
    return 1;
  }
  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (int k = 0; k < 60; k++) {
    const auto frame = bench::patternFrame(850, 850, k);
    std::fwrite(frame.data(), 1, frame.size(), file);
  }
  const bool ok = std::fclose(file) == 0;
  return ok ? 0 : 1;
}

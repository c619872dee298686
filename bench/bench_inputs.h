// Inputs the benchmarks share: deterministic picture-like fields and movie
// frames, a temporary folder holding the benchmark pictures as PNG files,
// and a guard that silences the progress lines the field and movie code
// print while they are timed.
#ifndef BENCH_INPUTS_H
#define BENCH_INPUTS_H

#include <string>
#include <vector>

#include "FIELD_2D.h"

namespace bench {

// A smooth picture with fine noise on top, values in [0, 1]; the same for
// every run.
FIELD_2D patternField(int xRes, int yRes);

// Frame `index` of a deterministic movie: width * height * 3 RGB bytes, top
// row first, a moving picture like the viewer's window shows.
std::vector<unsigned char> patternFrame(int width, int height, int index);

// The PNG of patternField(xRes, yRes), written once per process into a
// shared temporary folder; returns its path. With FV_BENCH_PICTURES set to a
// folder, its "picture_<xRes>x<yRes>.png" instead.
std::string picturePath(int xRes, int yRes);

// While alive, standard output goes to /dev/null.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int _saved;
};

}  // namespace bench

#endif

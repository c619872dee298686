// live_writer NAME WIDTH HEIGHT SEED: a live producer the web tests steer
// through its standard input. It creates stream NAME and prints "ready";
// then each line "publish FILE" publishes the next pattern frame of SEED
// (stream_producer.h), writes the same cells to FILE as a field file (so
// the test can ask fieldexplorer for that frame's views) and prints
// "published N". At the end of its input it ends the stream and exits; a
// test that wants the producer dead kills it. It never outlives its parent.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FIELD_2D.h"
#include "FIELD_STREAM.h"
#include "stream_producer.h"

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 5) {
    std::fprintf(stderr, "usage: live_writer NAME WIDTH HEIGHT SEED\n");
    return 2;
  }
  const std::string name = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const int seed = std::atoi(argv[4]);
  FIELD_STREAM stream;
  std::string error;
  if (width <= 0 || height <= 0 || !stream.create(name, width, height, error)) {
    std::fprintf(stderr, "live_writer: %s\n", error.empty() ? "a wrong size" : error.c_str());
    return 1;
  }
  std::cout << "ready" << std::endl;
  FIELD_2D field(width, height);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string command = "publish ";
    if (line.compare(0, command.size(), command) != 0) {
      std::fprintf(stderr, "live_writer: no such command '%s'\n", line.c_str());
      return 2;
    }
    fillPattern(field, seed, stream.frames() + 1);
    field.write(line.substr(command.size()));
    const long long frame = stream.publish(field);
    std::cout << "published " << frame << std::endl;
  }
  return 0;
}

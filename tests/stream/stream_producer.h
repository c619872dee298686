// What the live link's tests share: the cells every test producer writes
// (a pattern of the producer's seed, the frame number and the cell, so a torn
// or misplaced frame shows), stream names no other test process uses, and a
// producer publishing at full speed in a child process.
#ifndef STREAM_PRODUCER_H
#define STREAM_PRODUCER_H

#include <sys/types.h>

#include <string>

#include "FIELD_2D.h"

// Whole numbers below 65521, exactly representable as floats.
float patternCell(int seed, long long frame, int cell);
void fillPattern(FIELD_2D& field, int seed, long long frame);
// The first cell that differs from the pattern, or -1 when all agree.
int firstWrongCell(const FIELD_2D& field, int seed, long long frame);

// Removes the segment of stream `name` unless a live producer holds it.
void removeDeadStream(const std::string& name);

// "<tag>-<pid>": unique among test processes running at once.
std::string uniqueStreamName(const std::string& tag);

// A child process that creates stream `name` of xRes by yRes and publishes
// pattern frames of `seed` as fast as it can until killed. The child dies
// with the test process. The destructor kills it and removes the segment it
// leaves, unless a live producer holds it.
class CHILD_PRODUCER {
 public:
  CHILD_PRODUCER(const std::string& name, int xRes, int yRes, int seed);
  ~CHILD_PRODUCER();
  CHILD_PRODUCER(const CHILD_PRODUCER&) = delete;
  CHILD_PRODUCER& operator=(const CHILD_PRODUCER&) = delete;

  // Waits up to timeoutMs for the child's first line: "ready" once the
  // stream is created, otherwise the creation's error. "" on timeout.
  std::string firstLine(int timeoutMs);
  // Kills the child with SIGKILL and reaps it.
  void kill();
  pid_t pid() const { return _pid; }

 private:
  std::string _name;
  pid_t _pid = -1;
  int _lines = -1;  // read end of the child's pipe
};

#endif

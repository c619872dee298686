#include "stream_producer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "FIELD_STREAM.h"
#include "FIELD_STREAM_LAYOUT.h"

float patternCell(int seed, long long frame, int cell) {
  // A sawtooth whose slope and phase change with the frame, with a ripple
  // whose period changes too: even scaled to its range, as the explorer shows
  // it, each frame looks unlike the next (a plain ramp of a small slope would
  // scale onto the same picture as the next frame's).
  const long long cells = cell;
  return float((seed * 7919LL + frame * 1009LL + cells * (frame % 89 + 1) +
                (cells * cells) % (frame % 7 + 2) * 977LL) %
               65521LL);
}

void fillPattern(FIELD_2D& field, int seed, long long frame) {
  for (int cell = 0; cell < field.totalCells(); cell++) {
    field[cell] = patternCell(seed, frame, cell);
  }
}

int firstWrongCell(const FIELD_2D& field, int seed, long long frame) {
  for (int cell = 0; cell < field.totalCells(); cell++) {
    if (field[cell] != patternCell(seed, frame, cell)) {
      return cell;
    }
  }
  return -1;
}

void removeDeadStream(const std::string& name) {
  const std::string segmentName = fieldStreamSegmentName(name);
  const int fd = shm_open(segmentName.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    return;
  }
  if (!fieldStreamLocked(fd)) {
    shm_unlink(segmentName.c_str());
  }
  close(fd);
}

std::string uniqueStreamName(const std::string& tag) {
  return tag + "-" + std::to_string(getpid());
}

namespace {

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written <= 0) {
      return;
    }
    done += size_t(written);
  }
}

[[noreturn]] void runProducer(int lines, const std::string& name, int xRes, int yRes, int seed) {
  FIELD_STREAM stream;
  std::string error;
  if (!stream.create(name, xRes, yRes, error)) {
    writeAll(lines, error + "\n");
    _exit(1);
  }
  writeAll(lines, "ready\n");
  FIELD_2D field(xRes, yRes);
  for (long long frame = 1;; frame++) {
    fillPattern(field, seed, frame);
    if (stream.publish(field) != frame) {
      _exit(2);
    }
  }
}

}  // namespace

CHILD_PRODUCER::CHILD_PRODUCER(const std::string& name, int xRes, int yRes, int seed)
    : _name(name) {
  int ends[2];
  if (pipe(ends) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t parent = getpid();
  _pid = fork();
  if (_pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (_pid == 0) {
    close(ends[0]);
    // Never outlive the test, whatever becomes of it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(3);
    }
    runProducer(ends[1], name, xRes, yRes, seed);
  }
  close(ends[1]);
  _lines = ends[0];
}

CHILD_PRODUCER::~CHILD_PRODUCER() {
  kill();
  if (_lines >= 0) {
    close(_lines);
  }
  // A killed producer leaves its segment for a successor: none comes now.
  removeDeadStream(_name);
}

std::string CHILD_PRODUCER::firstLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      return "";
    }
    struct pollfd wanted = {_lines, POLLIN, 0};
    if (poll(&wanted, 1, int(left)) <= 0) {
      continue;
    }
    char c;
    if (read(_lines, &c, 1) != 1) {
      return line;  // the child ended without a full line
    }
    if (c == '\n') {
      return line;
    }
    line += c;
  }
}

void CHILD_PRODUCER::kill() {
  if (_pid > 0) {
    ::kill(_pid, SIGKILL);
    int status;
    waitpid(_pid, &status, 0);
    _pid = -1;
  }
}

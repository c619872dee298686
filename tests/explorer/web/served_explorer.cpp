/*
 * Runs a program as a child process, with its standard output on a pipe and its standard error in
 * a file. What comes through the pipe gathers in _pending, and waitForLine moves it line by line
 * into _said, so each line is offered for matching once. waitExit reads by that same path while it
 * waits, which uses up lines a later waitForLine could have matched. Once the child is reaped,
 * _exited keeps signal and the destructor off its process number.
 */
#include "served_explorer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "file_bytes.h"

namespace {

using CLOCK = std::chrono::steady_clock;

CLOCK::time_point after(double seconds) {
  return CLOCK::now() +
         std::chrono::duration_cast<CLOCK::duration>(std::chrono::duration<double>(seconds));
}

// Rounds down to whole milliseconds and stops at 0, since poll takes a negative timeout as a wait
// without end.
int millisecondsLeft(CLOCK::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CLOCK::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

SERVED_EXPLORER::SERVED_EXPLORER(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::string& folder, const std::vector<std::pair<std::string, std::string>>& environment)
    : _errorsFile(_captures.file("stderr")) {
  int pipeEnds[2];
  // With no pipe, _pid and _out stay at -1, so waitForLine gives false and the destructor has
  // nothing to kill or close.
  if (pipe(pipeEnds) != 0) {
    return;
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // Pointers are taken only once argv is complete, as a growing vector may move its strings.
  for (std::string& a : argv) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);
  _pid = fork();
  if (_pid == 0) {
    const int err = open(_errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // chdir comes before execv, so a relative program path is looked up from folder. A failure
    // here ends the child with status 127.
    if (err < 0 || dup2(pipeEnds[1], 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  // The parent must let go of the write end, or read would never report the end of the output.
  close(pipeEnds[1]);
  _out = pipeEnds[0];
}

SERVED_EXPLORER::~SERVED_EXPLORER() {
  if (_pid > 0 && !_exited) {
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  if (_out >= 0) {
    close(_out);
  }
}

bool SERVED_EXPLORER::waitForLine(const std::string& prefix, double seconds, std::string& line) {
  const CLOCK::time_point deadline = after(seconds);
  while (true) {
    size_t newline;
    // Lines already held are tried first, whatever the deadline and even after the output ended.
    while ((newline = _pending.find('\n')) != std::string::npos) {
      const std::string next = _pending.substr(0, newline);
      _pending.erase(0, newline + 1);
      _said += next + "\n";
      if (next.compare(0, prefix.size(), prefix) == 0) {
        line = next;
        return true;
      }
    }
    if (_out < 0) {
      return false;
    }
    pollfd ready = {_out, POLLIN, 0};
    const int left = millisecondsLeft(deadline);
    if (left == 0 || poll(&ready, 1, left) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t n = read(_out, buffer, sizeof(buffer));
    if (n <= 0) {
      close(_out);
      _out = -1;  // its output ended
      continue;
    }
    _pending.append(buffer, static_cast<size_t>(n));
  }
}

bool SERVED_EXPLORER::parseServing(const std::string& line, int& port, std::string& token) {
  const std::string start = " Serving on http://";
  const size_t tokenAt = line.find("/?token=");
  const size_t colon = line.rfind(':', tokenAt);
  if (line.compare(0, start.size(), start) != 0 || tokenAt == std::string::npos ||
      colon == std::string::npos || colon < start.size()) {
    return false;
  }
  port = std::atoi(line.substr(colon + 1, tokenAt - colon - 1).c_str());
  token = line.substr(tokenAt + 8);
  return port > 0 && !token.empty();
}

std::string SERVED_EXPLORER::errors() const {
  try {
    const std::vector<unsigned char> bytes = readBytes(_errorsFile);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return "";
  }
}

void SERVED_EXPLORER::signal(int number) {
  if (_pid > 0 && !_exited) {
    kill(_pid, number);
  }
}

bool SERVED_EXPLORER::waitExit(double seconds, int& status) {
  const CLOCK::time_point deadline = after(seconds);
  while (!_exited) {
    int raw = 0;
    const pid_t done = waitpid(_pid, &raw, WNOHANG);
    if (done == _pid) {
      _exited = true;
      // An exit code of 3 gives 3, an end by SIGKILL gives -9.
      _status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
      break;
    }
    if (CLOCK::now() > deadline) {
      return false;
    }
    // keep its output flowing meanwhile, so that it never blocks on a full pipe
    std::string ignored;
    waitForLine("\x01", 0.005, ignored);
  }
  // what it printed before it ended may still be in the pipe: read it to
  // the end
  std::string ignored;
  waitForLine("\x01", 5, ignored);
  status = _status;
  return true;
}

// The real fieldexplorer --serve started from a test as a person starts it:
// its standard output read line by line as it comes (the Serving line gives
// the port and the token), its standard error kept in a file, signals sent
// to it, and its exit waited for with a deadline.
#ifndef SERVED_EXPLORER_H
#define SERVED_EXPLORER_H

#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

class SERVED_EXPLORER {
 public:
  // Starts `program` with `arguments` in `folder`, with the environment
  // entries given (an empty value removes the variable).
  SERVED_EXPLORER(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});
  // Kills it if it still runs.
  ~SERVED_EXPLORER();
  SERVED_EXPLORER(const SERVED_EXPLORER&) = delete;
  SERVED_EXPLORER& operator=(const SERVED_EXPLORER&) = delete;

  // The first line of its output from now on that starts with `prefix`,
  // waited for up to `seconds`; false when it does not come (or the output
  // ends first). The lines before it are passed by: wait for them in order.
  bool waitForLine(const std::string& prefix, double seconds, std::string& line);
  // Parses " Serving on http://HOST:PORT/?token=TOKEN"; false when it is not.
  static bool parseServing(const std::string& line, int& port, std::string& token);

  // Every line it printed so far, and its standard error so far.
  const std::string& output() const { return _said; }
  std::string errors() const;

  void signal(int number);
  // Its exit status, waited for up to `seconds`; false when it has not
  // exited by then (or was killed by a signal: `status` is then -signal).
  bool waitExit(double seconds, int& status);

 private:
  int _pid = -1;
  int _out = -1;  // the read end of its standard output
  std::string _pending;
  std::string _said;
  TempDir _captures;  // apart from the folder, whose files the tests check
  std::string _errorsFile;
  bool _exited = false;
  int _status = 0;
};

#endif

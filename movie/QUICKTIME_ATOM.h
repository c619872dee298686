// QUICKTIME_ATOM: the scoped writer of one QuickTime atom. Creating it writes a
// size placeholder and the four-character type at the stream's position; the end
// of its scope patches the real size in, big-endian, and returns to the end of
// the stream. Nested atoms are nested scopes, so the code reads like the file.
//
// WRITE_STATUS keeps the first failed stream call of one file, so that the
// writer can report it once the file is done.
#pragma once

#include <cstdio>
#include <string>

struct WRITE_STATUS {
  std::string reason;  // empty while nothing failed

  bool failed() const { return !reason.empty(); }
  // Keeps only the first failure: later ones are usually its consequences.
  void note(const char* what, int errorNumber);
  void note(const std::string& what);
};

class QUICKTIME_ATOM {
 public:
  QUICKTIME_ATOM(FILE* file, const char type[4], WRITE_STATUS& status);
  ~QUICKTIME_ATOM();

  QUICKTIME_ATOM(const QUICKTIME_ATOM&) = delete;
  QUICKTIME_ATOM& operator=(const QUICKTIME_ATOM&) = delete;

 private:
  FILE* _file;
  long _start;  // position of the atom's first byte; -1 if unknown
  unsigned char _size[4];
  WRITE_STATUS& _status;
};

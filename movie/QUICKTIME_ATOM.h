// QUICKTIME_ATOM: the scoped writer of one QuickTime atom. Creating it writes a
// size placeholder and the four-character type at the stream's position; the end
// of its scope patches the real size in, big-endian, and returns to the end of
// the stream. Nested atoms are nested scopes, so the code reads like the file.
// An atom of the large form (size field 1, then a 64-bit size after the type)
// may pass 4 GiB; one of the plain form that does is reported as a failure.
//
// WRITE_STATUS keeps the first failed stream call of one file, so that the
// writer can report it once the file is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/types.h>

struct WRITE_STATUS {
  std::string reason;  // empty while nothing failed

  bool failed() const { return !reason.empty(); }
  // Keeps only the first failure: later ones are usually its consequences.
  void note(const char* what, int errorNumber);
  void note(const std::string& what);
};

enum class ATOM_SIZE {
  kPlain,  // 32-bit size: 8 bytes of head, at most 4 GiB - 1 in all
  kLarge,  // size field 1 and a 64-bit size: 16 bytes of head, any length
};

class QUICKTIME_ATOM {
 public:
  QUICKTIME_ATOM(FILE* file, const char type[4], WRITE_STATUS& status,
                 ATOM_SIZE form = ATOM_SIZE::kPlain);
  ~QUICKTIME_ATOM();

  QUICKTIME_ATOM(const QUICKTIME_ATOM&) = delete;
  QUICKTIME_ATOM& operator=(const QUICKTIME_ATOM&) = delete;

  // Bytes of the atom's head: where its contents begin, from its first byte.
  static int headBytes(ATOM_SIZE form) { return form == ATOM_SIZE::kLarge ? 16 : 8; }

 private:
  FILE* _file;
  const ATOM_SIZE _form;
  char _type[4];
  off_t _start;  // position of the atom's first byte; -1 if unknown
  WRITE_STATUS& _status;
};

// A member of a zip archive (ZIP_ARCHIVE.h) opened as a read-only stream of
// its own bytes, stored or deflated (zlib), that seeks anywhere: forward by
// inflating what lies between, back within the last 64 KB inflated at once,
// further back by inflating again from the start, so a member is never held
// whole in memory. Its local header and the place of its data are checked
// against the archive first; the CRC-32 of a member is checked whenever its
// bytes have all gone through the stream in order. Encrypted members and
// methods other than stored and deflated are refused, named.
#ifndef ZIP_MEMBER_STREAM_H
#define ZIP_MEMBER_STREAM_H

#include <cstdio>
#include <string>

#include "ZIP_ARCHIVE.h"

class ZIP_MEMBER_STREAM {
 public:
  ZIP_MEMBER_STREAM();
  ~ZIP_MEMBER_STREAM();
  ZIP_MEMBER_STREAM(const ZIP_MEMBER_STREAM&) = delete;
  ZIP_MEMBER_STREAM& operator=(const ZIP_MEMBER_STREAM&) = delete;

  // Opens `member` of the archive: its local header must match the
  // directory, its data lie within the archive before the directory
  // (`directoryStart`), its method be stored or deflated. False with the
  // reason.
  bool open(FILE* archive, long long directoryStart, const ZIP_MEMBER& member, std::string& reason);
  // The member's bytes, member.size of them; null before open.
  FILE* stream() const { return _stream; }
  // Why a read of the stream failed (damaged data, a wrong CRC), or "".
  const std::string& failure() const;
  // Reads what remains of the member when it is little (the end of a
  // whole array), so that a member read to its end has its CRC and its
  // length checked; false with the reason when either is wrong.
  bool finish(std::string& reason);

  struct STATE;

 private:
  STATE* _state;
  FILE* _stream = nullptr;
};

#endif

// The members of a zip archive, as numpy's savez and savez_compressed write
// them: the central directory read and checked (zip64 records and extra
// fields too), and a member opened as a read-only stream of its own bytes,
// stored or deflated (zlib), that seeks anywhere: forward by inflating what
// lies between, back by inflating again from the start, so a member is never
// held whole in memory. Every size and offset is checked against the
// archive before it is used; the CRC-32 of a member is checked whenever its
// bytes have all gone through the stream in order. Archives spread over
// several disks, encrypted members and methods other than stored and
// deflated are refused, named.
#ifndef ZIP_ARCHIVE_H
#define ZIP_ARCHIVE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZIP_MEMBER {
  std::string name;
  int method = 0;  // 0 stored, 8 deflated
  unsigned flags = 0;
  uint32_t crc = 0;
  unsigned long long compressedSize = 0;
  unsigned long long size = 0;         // its bytes once inflated
  unsigned long long localHeader = 0;  // where its local header starts
};

struct ZIP_DIRECTORY {
  std::vector<ZIP_MEMBER> members;  // in the order of the directory
  long long start = 0;              // where the directory starts: the members lie before
};

// False with the reason when `archive` (`length` bytes) is not a whole zip
// archive.
bool readZipDirectory(FILE* archive, long long length, ZIP_DIRECTORY& directory,
                      std::string& reason);

// "stored", "deflated", "bzip2 (method 12)", "method 99".
std::string zipMethodName(int method);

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

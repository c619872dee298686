// The members of a zip archive, as numpy's savez and savez_compressed write
// them: the central directory read and checked (zip64 records and extra
// fields too), every size and offset against the archive before it is
// used. Archives spread over several disks are refused; a member is read
// by ZIP_MEMBER_STREAM.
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

#endif

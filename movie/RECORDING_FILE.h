// RECORDING_FILE: the QuickTime movie of a recording, written while it runs,
// into a new file "recording_<n>.mov" in a folder, n the smallest number not
// yet taken. No earlier file is ever replaced, and no file of that name exists
// until the movie is complete: it is written under a temporary name beside it
// ("recording.<pid>.<k>.part", created exclusively) as "mdat" in the large
// form (16 bytes of head, any length) with the JPEG samples appended as they
// come, then, on finish, the "moov" tree, a sync, and a link to the final
// name (which fails rather than replace). On any failure, or when discarded,
// the temporary file is removed and nothing is left behind. Only a process
// that ends without either (killed, crashed) leaves its temporary file, which
// lacks "moov" and so plays nowhere.
//
// Only the sample tables stay in memory: 12 bytes a sample (its offset and
// size). After each sample the free space of the file's disk is read; when it
// falls below the reserve asked for (plus what the moov and unflushed data
// will take) spaceLow() turns true, so that the recorder stops taking frames
// while the movie can still be finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "QUICKTIME_ATOM.h"

struct RECORDING_FILE_OPTIONS {
  uint64_t diskReserve = 256ull << 20;  // bytes left free on the disk
  // Chunk offsets at or past this make the table "co64" (MOVIE_TRACK).
  uint64_t wideOffsetsFrom = 1ull << 32;
};

struct RECORDING_FILE_RESULT {
  bool written = false;
  std::string path;    // the final file when written
  std::string reason;  // why not, when not written
};

class RECORDING_FILE {
 public:
  RECORDING_FILE() = default;
  // A file not finished is removed.
  ~RECORDING_FILE();

  RECORDING_FILE(const RECORDING_FILE&) = delete;
  RECORDING_FILE& operator=(const RECORDING_FILE&) = delete;

  // Creates the temporary file in `folder` and begins "mdat". False with
  // `reason` when it cannot, or when the disk has less free space than the
  // reserve.
  bool open(const std::string& folder, const RECORDING_FILE_OPTIONS& options, std::string& reason);

  // Appends one JPEG sample. One caller at a time, any thread. After a failed
  // write the temporary file is removed at once and later samples are ignored.
  void addSample(const std::vector<unsigned char>& jpeg);

  // Readable from any thread while samples are added.
  bool failed() const { return _failed.load(); }
  bool spaceLow() const { return _spaceLow.load(); }
  uint64_t sampleBytes() const { return _sampleBytes.load(); }  // JPEG bytes written
  uint64_t reserve() const { return _options.diskReserve; }

  // Ends the movie: "moov" with one duration (in `timeScale` units) per
  // sample added, the data synced, the file given its final name. Call once,
  // after the last addSample has returned.
  RECORDING_FILE_RESULT finish(int width, int height, uint32_t timeScale,
                               const std::vector<uint32_t>& durations);

  // Removes the temporary file; nothing is written.
  void discard();

 private:
  void fail();
  void checkSpace();

  RECORDING_FILE_OPTIONS _options;
  std::string _folder;
  std::string _temporary;  // empty once removed or named
  FILE* _file = nullptr;
  std::unique_ptr<char[]> _buffer;  // the stream's
  WRITE_STATUS _status;
  std::unique_ptr<QUICKTIME_ATOM> _mdat;  // open while samples are added
  uint64_t _end = 0;                      // the next sample's offset
  std::vector<uint64_t> _offsets;
  std::vector<uint32_t> _sizes;
  std::atomic<bool> _failed{false};
  std::atomic<bool> _spaceLow{false};
  std::atomic<uint64_t> _sampleBytes{0};
};

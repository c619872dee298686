// The recording's file: mdat growing as samples come, the shared moov tree at
// the end, and the temporary-name-then-link dance that keeps half files
// invisible.
#include "RECORDING_FILE.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "QUICKTIME_MOOV.h"

namespace {

// Samples are larger than this, so they go straight to the file; the buffer
// gathers the atom heads and the moov tree.
const size_t kStreamBuffer = 64 << 10;
// The moov tree takes about 1 KB plus at most 20 bytes a sample (its size and
// chunk offset, and a time-to-sample entry where durations alternate).
const uint64_t kMoovHead = 4096;
const uint64_t kMoovPerSample = 20;

std::string errorText(const char* what, int errorNumber) {
  return std::string(what) + ": " + std::strerror(errorNumber);
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
}

// Opens a new temporary file in the folder that no one else has; -1 and
// `reason` when it cannot.
int createTemporary(const std::string& folder, std::string& path, std::string& reason) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = joined(
        folder, "recording." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".part");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return fd;
    }
    if (errno != EEXIST) {
      reason = errorText(("could not create " + path).c_str(), errno);
      return -1;
    }
  }
  reason = "could not find a free temporary name in " + folder;
  return -1;
}

// Gives the complete temporary file the first free final name; false with
// `reason` when none can be given.
bool linkToFreeName(const std::string& folder, const std::string& temporary, std::string& path,
                    std::string& reason) {
  for (int number = 1; number < 1000000; ++number) {
    path = joined(folder, "recording_" + std::to_string(number) + ".mov");
    if (link(temporary.c_str(), path.c_str()) == 0) {
      return true;
    }
    if (errno == EEXIST) {
      continue;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
      // A file system without hard links: a rename that refuses to replace.
      if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
      }
      if (errno == EEXIST) {
        continue;
      }
    }
    reason = errorText(("could not name the movie " + path).c_str(), errno);
    return false;
  }
  reason = "no free recording_<n>.mov name left in " + folder;
  return false;
}

}  // namespace

RECORDING_FILE::~RECORDING_FILE() {
  discard();
}

bool RECORDING_FILE::open(const std::string& folder, const RECORDING_FILE_OPTIONS& options,
                          std::string& reason) {
  assert(_file == nullptr && _temporary.empty());
  assert(options.wideOffsetsFrom <= MOVIE_TRACK::kWideOffsetsNeeded);
  _options = options;
  _folder = folder;
  const int fd = createTemporary(folder, _temporary, reason);
  if (fd < 0) {
    _temporary.clear();
    return false;
  }
  _file = fdopen(fd, "wb");
  if (_file == nullptr) {
    reason = errorText("could not open a stream", errno);
    close(fd);
    discard();
    return false;
  }
  _buffer.reset(new char[kStreamBuffer]);
  std::setvbuf(_file, _buffer.get(), _IOFBF, kStreamBuffer);

  struct statvfs disk;
  if (_options.diskReserve > 0 && fstatvfs(fd, &disk) == 0) {
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free < _options.diskReserve) {
      char text[160];
      std::snprintf(text, sizeof(text),
                    "only %.1f MB free on its disk, less than the %.0f MB kept free",
                    free / 1048576.0, _options.diskReserve / 1048576.0);
      reason = text;
      discard();
      return false;
    }
  }
  _mdat.reset(new QUICKTIME_ATOM(_file, "mdat", _status, ATOM_SIZE::kLarge));
  _end = static_cast<uint64_t>(QUICKTIME_ATOM::headBytes(ATOM_SIZE::kLarge));
  // On the disk now: a folder that takes no data fails the start, not the stop.
  if (std::fflush(_file) != 0) {
    _status.note("could not write", errno);
  }
  if (_status.failed()) {
    reason = _status.reason;
    discard();
    return false;
  }
  return true;
}

void RECORDING_FILE::addSample(const std::vector<unsigned char>& jpeg) {
  if (_failed.load() || _file == nullptr) {
    return;
  }
  if (jpeg.size() > 0xFFFFFFFFull) {
    _status.note("a compressed frame passes 4 GiB");
    fail();
    return;
  }
  if (std::fwrite(jpeg.data(), 1, jpeg.size(), _file) != jpeg.size()) {
    _status.note("could not write", errno);
    fail();
    return;
  }
  _offsets.push_back(_end);
  _sizes.push_back(static_cast<uint32_t>(jpeg.size()));
  _end += jpeg.size();
  _sampleBytes += jpeg.size();
  checkSpace();
}

void RECORDING_FILE::checkSpace() {
  if (_options.diskReserve == 0) {
    return;
  }
  struct statvfs disk;
  if (fstatvfs(fileno(_file), &disk) != 0) {
    return;  // no figure: the writes themselves will tell
  }
  const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
  const uint64_t needed = _options.diskReserve + kStreamBuffer + kMoovHead +
                          kMoovPerSample * static_cast<uint64_t>(_sizes.size());
  if (free < needed) {
    _spaceLow = true;
  }
}

void RECORDING_FILE::fail() {
  discard();
  _failed = true;
}

RECORDING_FILE_RESULT RECORDING_FILE::finish(int width, int height, uint32_t timeScale,
                                             const std::vector<uint32_t>& durations) {
  RECORDING_FILE_RESULT result;
  if (_failed.load() || _file == nullptr) {
    result.reason = _status.failed() ? _status.reason : "the movie file is not open";
    return result;
  }
  assert(durations.size() == _sizes.size());
  _mdat.reset();  // its size patched in
  MOVIE_TRACK track;
  track.width = width;
  track.height = height;
  track.timeScale = timeScale;
  track.timeToSample = timeToSampleOf(durations);
  track.chunkOffsets = std::move(_offsets);
  track.sampleSizes = std::move(_sizes);
  track.wideOffsetsFrom = _options.wideOffsetsFrom;
  if (!_status.failed()) {
    writeMovieAtom(_file, track, _status);
  }
  if (std::fflush(_file) != 0) {
    _status.note("could not write", errno);
  }
  // The data on the disk before the name says the file is complete.
  if (!_status.failed() && fsync(fileno(_file)) != 0) {
    _status.note("could not sync", errno);
  }
  const int closed = std::fclose(_file);
  _file = nullptr;
  if (closed != 0) {
    _status.note("could not close", errno);
  }
  if (_status.failed()) {
    result.reason = _status.reason;
    discard();
    return result;
  }

  std::string path;
  const bool named = linkToFreeName(_folder, _temporary, path, result.reason);
  // After a rename the temporary name is already gone; the unlink then fails harmlessly.
  discard();
  if (!named) {
    return result;
  }
  result.written = true;
  result.path = path;
  return result;
}

void RECORDING_FILE::discard() {
  // On a failed stream the size patch fails too; the file goes anyway.
  _mdat.reset();
  if (_file != nullptr) {
    std::fclose(_file);
    _file = nullptr;
  }
  if (!_temporary.empty()) {
    unlink(_temporary.c_str());
    _temporary.clear();
  }
}

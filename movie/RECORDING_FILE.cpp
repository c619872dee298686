// The recording's file: mdat of the samples as they are, the shared moov tree,
// and the temporary-name-then-link dance that keeps half files invisible.
#include "RECORDING_FILE.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QUICKTIME_ATOM.h"
#include "QUICKTIME_MOOV.h"

namespace {

const size_t kStreamBuffer = 1 << 20;
// 32-bit chunk offsets and atom sizes: the whole file must stay below 4 GiB.
// The moov tree takes about 1 KB plus at most 16 bytes a sample (its size and
// chunk offset, and a time-to-sample entry where durations alternate).
const uint64_t kLargestFile = 0xFFFFFFFFull;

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

// Writes the movie into the open stream; `status` tells of a failed write.
void writeContents(FILE* file, const RECORDING_SAMPLES& samples, WRITE_STATUS& status) {
  MOVIE_TRACK track;
  track.width = samples.width;
  track.height = samples.height;
  track.timeScale = samples.timeScale;
  track.timeToSample = timeToSampleOf(samples.durations);
  track.sampleSizes.reserve(samples.jpegs->size());
  track.chunkOffsets.reserve(samples.jpegs->size());
  {
    QUICKTIME_ATOM mdat(file, "mdat", status);
    uint64_t offset = 8;
    for (const std::vector<unsigned char>& jpeg : *samples.jpegs) {
      track.chunkOffsets.push_back(static_cast<uint32_t>(offset));
      track.sampleSizes.push_back(static_cast<uint32_t>(jpeg.size()));
      if (std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size()) {
        status.note("could not write", errno);
        return;
      }
      offset += jpeg.size();
    }
  }
  if (!status.failed()) {
    writeMovieAtom(file, track, status);
  }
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

RECORDING_FILE_RESULT writeRecordingFile(const std::string& folder,
                                         const RECORDING_SAMPLES& samples) {
  RECORDING_FILE_RESULT result;
  uint64_t total = 2048 + 16 * static_cast<uint64_t>(samples.jpegs->size());
  for (const std::vector<unsigned char>& jpeg : *samples.jpegs) {
    total += jpeg.size();
  }
  if (total > kLargestFile) {
    result.reason = "the movie would pass 4 GiB, more than its 32-bit offsets can address";
    return result;
  }

  std::string temporary;
  const int fd = createTemporary(folder, temporary, result.reason);
  if (fd < 0) {
    return result;
  }
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    result.reason = errorText("could not open a stream", errno);
    close(fd);
    unlink(temporary.c_str());
    return result;
  }
  std::unique_ptr<char[]> buffer(new char[kStreamBuffer]);
  std::setvbuf(file, buffer.get(), _IOFBF, kStreamBuffer);

  WRITE_STATUS status;
  writeContents(file, samples, status);
  if (std::fflush(file) != 0) {
    status.note("could not write", errno);
  }
  // The data on the disk before the name says the file is complete.
  if (!status.failed() && fsync(fileno(file)) != 0) {
    status.note("could not sync", errno);
  }
  if (std::fclose(file) != 0) {
    status.note("could not close", errno);
  }
  if (status.failed()) {
    result.reason = status.reason;
    unlink(temporary.c_str());
    return result;
  }

  std::string path;
  const bool named = linkToFreeName(folder, temporary, path, result.reason);
  // After a rename the temporary name is already gone; the unlink then fails harmlessly.
  unlink(temporary.c_str());
  if (!named) {
    return result;
  }
  result.written = true;
  result.path = path;
  return result;
}

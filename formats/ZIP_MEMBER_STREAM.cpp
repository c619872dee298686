// A member's stream is a glibc cookie stream over the archive's own FILE:
// stored bytes are read where they lie, deflated ones inflated as they are
// asked for, the last of them kept for seeks a little way back.
#include "ZIP_MEMBER_STREAM.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ZIP_BYTES.h"

struct ZIP_MEMBER_STREAM::STATE {
  // A deflated member keeps the last bytes it inflated, at their offset
  // modulo this, so that a seek a little way back (the C library aligns
  // its reads to its buffer) is served from them, not inflated again from
  // the start.
  static constexpr size_t kHistory = 1 << 16;

  FILE* archive = nullptr;
  ZIP_MEMBER member;
  unsigned long long dataStart = 0;
  unsigned long long position = 0;  // of the next byte the stream gives
  std::string failure;
  // the CRC of the bytes [0, crcEnd) as they went through in order
  uLong crc = 0;
  unsigned long long crcEnd = 0;
  bool crcChecked = false;
  // deflated members
  bool inflating = false;
  z_stream zlib{};
  unsigned long long compressedRead = 0;
  unsigned long long produced = 0;  // the bytes inflated so far
  bool streamEnded = false;
  std::vector<unsigned char> input;
  std::vector<unsigned char> history;

  bool fail(const std::string& why) {
    if (failure.empty())
      failure = why;
    return false;
  }

  // fail for a count of bytes
  long long broken(const std::string& why) {
    fail(why);
    return -1;
  }

  // Extends the CRC with those of bytes [at, at + n) that follow the ones
  // it holds (a stream reads some bytes again after a seek back); checks it
  // once the member's end is reached.
  bool sawBytes(const unsigned char* bytes, size_t n, unsigned long long at) {
    if (at <= crcEnd && crcEnd < at + n) {
      const size_t skip = static_cast<size_t>(crcEnd - at);
      crc = crc32(crc, bytes + skip, static_cast<uInt>(n - skip));
      crcEnd = at + n;
    }
    if (crcEnd == member.size && !crcChecked) {
      crcChecked = true;
      if (crc != member.crc) {
        char text[96];
        std::snprintf(text, sizeof text, "its CRC-32 is %08lx, not the %08x its directory gives",
                      static_cast<unsigned long>(crc), static_cast<unsigned>(member.crc));
        return fail(std::string(text) + ": the archive is damaged");
      }
    }
    return true;
  }

  bool restartInflating() {
    inflateEnd(&zlib);
    zlib = z_stream{};
    if (inflateInit2(&zlib, -MAX_WBITS) != Z_OK)
      return fail("zlib cannot start inflating");
    inflating = true;
    compressedRead = 0;
    streamEnded = false;
    position = produced = 0;
    crc = crc32(0, nullptr, 0);
    crcEnd = 0;
    return true;
  }

  // The history's bytes [at, at + n) to or from `bytes`.
  void remember(const unsigned char* bytes, size_t n, unsigned long long at) {
    if (n > kHistory) {
      bytes += n - kHistory;
      at += n - kHistory;
      n = kHistory;
    }
    for (size_t done = 0; done < n;) {
      const size_t slot = static_cast<size_t>((at + done) % kHistory);
      const size_t run = std::min(n - done, kHistory - slot);
      std::memcpy(history.data() + slot, bytes + done, run);
      done += run;
    }
  }
  void recall(unsigned char* bytes, size_t n, unsigned long long at) const {
    for (size_t done = 0; done < n;) {
      const size_t slot = static_cast<size_t>((at + done) % kHistory);
      const size_t run = std::min(n - done, kHistory - slot);
      std::memcpy(bytes + done, history.data() + slot, run);
      done += run;
    }
  }
  unsigned long long historyStart() const { return produced > kHistory ? produced - kHistory : 0; }

  // Up to n stored bytes from `position` into `into`; the count given, or
  // -1 when they cannot be read.
  long long readStored(unsigned char* into, size_t n) {
    const size_t now = static_cast<size_t>(std::min<unsigned long long>(n, member.size - position));
    if (now > 0 && !readZipBytes(archive, dataStart + position, into, now))
      return broken("its data cannot be read whole");
    if (!sawBytes(into, now, position))
      return -1;
    position += now;
    return static_cast<long long>(now);
  }

  // More deflated bytes for zlib once it has taken all it was given.
  bool refill() {
    if (zlib.avail_in > 0 || compressedRead >= member.compressedSize)
      return true;
    const size_t take = static_cast<size_t>(
        std::min<unsigned long long>(input.size(), member.compressedSize - compressedRead));
    if (!readZipBytes(archive, dataStart + compressedRead, input.data(), take))
      return fail("its deflated data cannot be read whole");
    compressedRead += take;
    zlib.next_in = input.data();
    zlib.avail_in = static_cast<uInt>(take);
    return true;
  }

  // Inflates up to n more bytes into `into` (null: kept only in the
  // history); the count made, or -1 on damaged data.
  long long inflateMore(unsigned char* into, size_t n) {
    std::vector<unsigned char> scratch(into == nullptr ? std::min<size_t>(n, kHistory) : 0);
    size_t done = 0;
    while (done < n && produced < member.size) {
      const size_t want =
          static_cast<size_t>(std::min<unsigned long long>(n - done, member.size - produced));
      unsigned char* target = into != nullptr ? into + done : scratch.data();
      const size_t now =
          std::min<size_t>(into != nullptr ? want : std::min(want, scratch.size()), 1u << 30);
      if (streamEnded)
        return broken("its data inflates to " + zipNumber(produced) + " bytes, not the " +
                      zipNumber(member.size) + " its directory gives");
      if (!refill())
        return -1;
      zlib.next_out = target;
      zlib.avail_out = static_cast<uInt>(now);
      const int status = inflate(&zlib, Z_NO_FLUSH);
      const size_t got = static_cast<size_t>(zlib.next_out - target);
      if (status == Z_STREAM_END) {
        streamEnded = true;
      } else if (status == Z_BUF_ERROR && got == 0) {
        return broken("its deflated data ends before its " + zipNumber(member.size) + " bytes");
      } else if (status != Z_OK) {
        return broken(std::string("its deflated data is damaged (zlib: ") +
                      (zlib.msg != nullptr ? zlib.msg : "error " + std::to_string(status)) + ")");
      }
      if (!sawBytes(target, got, produced))
        return -1;
      remember(target, got, produced);
      produced += got;
      done += got;
    }
    return static_cast<long long>(done);
  }

  // Up to n bytes from `position`: from the history while the position is
  // behind what was inflated, then inflated.
  long long read(unsigned char* into, size_t n) {
    if (member.method == 0)
      return readStored(into, n);
    size_t done = 0;
    if (position < produced) {
      done = static_cast<size_t>(std::min<unsigned long long>(n, produced - position));
      recall(into, done, position);
      position += done;
    }
    if (done < n && position < member.size) {
      const long long more = inflateMore(into + done, n - done);
      if (more < 0)
        return -1;
      position += static_cast<unsigned long long>(more);
      done += static_cast<size_t>(more);
    }
    return static_cast<long long>(done);
  }

  // Moves to `target` (at most the member's size): stored members at
  // once, deflated ones by the history, by inflating on, or by inflating
  // again from the start.
  bool seek(unsigned long long target) {
    if (member.method == 0) {
      position = target;
      return true;
    }
    if (target < historyStart() && !restartInflating())
      return false;
    if (target > produced && inflateMore(nullptr, static_cast<size_t>(target - produced)) < 0)
      return false;
    position = target;
    return produced >= target || fail("its data ends before byte " + zipNumber(target));
  }
};

namespace {

ssize_t cookieRead(void* cookie, char* buffer, size_t size) {
  auto* state = static_cast<ZIP_MEMBER_STREAM::STATE*>(cookie);
  return static_cast<ssize_t>(state->read(reinterpret_cast<unsigned char*>(buffer), size));
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
  auto* state = static_cast<ZIP_MEMBER_STREAM::STATE*>(cookie);
  const long long base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<long long>(state->position)
                                              : static_cast<long long>(state->member.size);
  if (*offset < -base || *offset > static_cast<long long>(state->member.size) - base)
    return -1;
  const unsigned long long target = static_cast<unsigned long long>(base + *offset);
  if (!state->seek(target))
    return -1;
  *offset = static_cast<off64_t>(target);
  return 0;
}

int cookieClose(void*) {
  return 0;
}

}  // namespace

ZIP_MEMBER_STREAM::ZIP_MEMBER_STREAM() : _state(new STATE) {}

ZIP_MEMBER_STREAM::~ZIP_MEMBER_STREAM() {
  if (_stream != nullptr)
    std::fclose(_stream);
  if (_state->inflating)
    inflateEnd(&_state->zlib);
  delete _state;
}

const std::string& ZIP_MEMBER_STREAM::failure() const {
  return _state->failure;
}

bool ZIP_MEMBER_STREAM::open(FILE* archive, long long directoryStart, const ZIP_MEMBER& member,
                             std::string& reason) {
  const std::string named = "its member '" + member.name + "' ";
  if (member.flags & 1) {
    reason = named + "is encrypted, which is not read";
    return false;
  }
  if (member.method != 0 && member.method != 8) {
    reason = named + "is compressed as " + zipMethodName(member.method) +
             ", which is not read (stored and deflated members are)";
    return false;
  }
  if (member.method == 0 && member.compressedSize != member.size) {
    reason = named + "is stored, but its directory gives " + zipNumber(member.compressedSize) +
             " bytes stored for " + zipNumber(member.size);
    return false;
  }
  if (member.size > static_cast<unsigned long long>(INT64_MAX)) {
    reason = named + "is larger than a file can address (" + zipNumber(member.size) + " bytes)";
    return false;
  }
  unsigned char local[30];
  const unsigned long long limit = static_cast<unsigned long long>(std::max(0LL, directoryStart));
  if (member.localHeader + sizeof(local) > limit ||
      !readZipBytes(archive, member.localHeader, local, sizeof(local)) ||
      zipLe32(local) != kZipLocalHeader) {
    reason = named + "has no local header at " + zipNumber(member.localHeader);
    return false;
  }
  const unsigned long long dataStart =
      member.localHeader + 30 + zipLe16(local + 26) + zipLe16(local + 28);
  std::string localName(zipLe16(local + 26), '\0');
  if (!readZipBytes(archive, member.localHeader + 30,
                    reinterpret_cast<unsigned char*>(&localName[0]), localName.size()) ||
      localName != member.name) {
    reason = named + "has a local header of another name";
    return false;
  }
  if (dataStart > limit || member.compressedSize > limit - dataStart) {
    reason = named + "has " + zipNumber(member.compressedSize) + " bytes of data at " +
             zipNumber(dataStart) + ", past the start of the archive's directory at " +
             zipNumber(limit);
    return false;
  }
  _state->archive = archive;
  _state->member = member;
  _state->dataStart = dataStart;
  _state->crc = crc32(0, nullptr, 0);
  if (member.method == 8) {
    _state->input.resize(1 << 16);
    _state->history.resize(STATE::kHistory);
    if (!_state->restartInflating()) {
      reason = named + ": " + _state->failure;
      return false;
    }
  }
  const cookie_io_functions_t functions = {cookieRead, nullptr, cookieSeek, cookieClose};
  _stream = fopencookie(_state, "rb", functions);
  if (_stream == nullptr) {
    reason = named + "cannot be opened as a stream";
    return false;
  }
  return true;
}

bool ZIP_MEMBER_STREAM::finish(std::string& reason) {
  const unsigned long long kLittle = 1 << 20;
  STATE& state = *_state;
  const unsigned long long size = state.member.size;
  if (state.failure.empty() && state.member.method == 0 && size - state.position <= kLittle) {
    std::vector<unsigned char> rest(static_cast<size_t>(size - state.position));
    state.readStored(rest.data(), rest.size());
  } else if (state.failure.empty() && state.member.method == 8 &&
             size - state.produced <= kLittle &&
             state.inflateMore(nullptr, static_cast<size_t>(size - state.produced)) >= 0 &&
             !state.streamEnded) {
    // the deflated data must end where the member does
    unsigned char extra = 0;
    state.zlib.next_out = &extra;
    state.zlib.avail_out = 1;
    if (state.refill() &&
        (inflate(&state.zlib, Z_NO_FLUSH) != Z_STREAM_END || state.zlib.avail_out == 0))
      state.fail("its data inflates to more than the " + zipNumber(size) +
                 " bytes its directory gives");
  }
  if (!state.failure.empty()) {
    reason = "its member '" + state.member.name + "': " + state.failure;
    return false;
  }
  return true;
}

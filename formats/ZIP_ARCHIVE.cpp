// The zip directory is found from the end of the archive (the end record,
// then the zip64 locator and record where the end record's fields are
// saturated), read whole (it lies within the archive, so its size is
// bounded by the archive's) and walked entry by entry, each field checked
// against what is left. A member's stream is a glibc cookie stream over
// the archive's own FILE.
#include "ZIP_ARCHIVE.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "FIELD_FORMAT.h"

namespace {

const uint32_t kEndRecord = 0x06054b50;
const uint32_t kZip64Locator = 0x07064b50;
const uint32_t kZip64EndRecord = 0x06064b50;
const uint32_t kDirectoryEntry = 0x02014b50;
const uint32_t kLocalHeader = 0x04034b50;
const long long kEndRecordBytes = 22;
const long long kLongestComment = 65535;

uint32_t le16(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t le32(const unsigned char* p) {
  return le16(p) | le16(p + 2) << 16;
}
unsigned long long le64(const unsigned char* p) {
  return static_cast<unsigned long long>(le32(p)) | static_cast<unsigned long long>(le32(p + 4))
                                                        << 32;
}

bool readBytesAt(FILE* file, unsigned long long offset, unsigned char* into, size_t bytes) {
  return offset <= static_cast<unsigned long long>(INT64_MAX) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(into, 1, bytes, file) == bytes;
}

std::string number(unsigned long long value) {
  return std::to_string(value);
}

// The directory's place, from the end record or the zip64 one.
struct DIRECTORY_PLACE {
  unsigned long long entries = 0, size = 0, offset = 0;
  long long end = 0;  // where the records after the directory start
};

bool findZip64Directory(FILE* archive, long long endRecord, DIRECTORY_PLACE& place,
                        std::string& reason) {
  unsigned char locator[20];
  if (endRecord < 20 ||
      !readBytesAt(archive, static_cast<unsigned long long>(endRecord - 20), locator,
                   sizeof(locator)) ||
      le32(locator) != kZip64Locator) {
    reason =
        "its end record says the directory is in a zip64 record, but there is no zip64 "
        "locator before it";
    return false;
  }
  const unsigned long long recordAt = le64(locator + 8);
  if (le32(locator + 4) != 0 || le32(locator + 16) > 1) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  unsigned char record[56];
  if (recordAt + sizeof(record) > static_cast<unsigned long long>(endRecord - 20) ||
      !readBytesAt(archive, recordAt, record, sizeof(record)) || le32(record) != kZip64EndRecord) {
    reason = "its zip64 locator points at " + number(recordAt) + ", where no zip64 end record is";
    return false;
  }
  if (le32(record + 16) != 0 || le32(record + 20) != 0) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  place.entries = le64(record + 32);
  place.size = le64(record + 40);
  place.offset = le64(record + 48);
  place.end = static_cast<long long>(recordAt);
  return true;
}

bool findDirectory(FILE* archive, long long length, DIRECTORY_PLACE& place, std::string& reason) {
  if (length < kEndRecordBytes) {
    reason = "too short for a zip archive (" + std::to_string(length) + " bytes)";
    return false;
  }
  const long long tail = std::min(length, kEndRecordBytes + kLongestComment);
  std::vector<unsigned char> bytes(static_cast<size_t>(tail));
  if (!readBytesAt(archive, static_cast<unsigned long long>(length - tail), bytes.data(),
                   bytes.size())) {
    reason = "its end cannot be read";
    return false;
  }
  // the last end record whose comment ends within the archive
  long long found = -1;
  for (long long at = tail - kEndRecordBytes; at >= 0 && found < 0; at--) {
    const unsigned char* p = bytes.data() + at;
    if (le32(p) == kEndRecord && at + kEndRecordBytes + le16(p + 20) <= tail)
      found = at;
  }
  if (found < 0) {
    reason = "it has no zip end record: not a whole zip archive (cut short?)";
    return false;
  }
  const unsigned char* end = bytes.data() + found;
  const long long endRecord = length - tail + found;
  if (le16(end + 4) != 0 || le16(end + 6) != 0) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  place.entries = le16(end + 10);
  place.size = le32(end + 12);
  place.offset = le32(end + 16);
  place.end = endRecord;
  // a zip64 locator before the end record gives the directory's place in
  // 64 bits, as it must where the end record's fields are saturated
  const bool saturated =
      place.entries == 0xffff || place.size == 0xffffffffULL || place.offset == 0xffffffffULL;
  unsigned char mark[4];
  const bool located =
      endRecord >= 20 &&
      readBytesAt(archive, static_cast<unsigned long long>(endRecord - 20), mark, sizeof(mark)) &&
      le32(mark) == kZip64Locator;
  if (saturated || located)
    return findZip64Directory(archive, endRecord, place, reason);
  return true;
}

// The zip64 extra field's 64-bit values, in their order, for the fields of
// the entry that are saturated.
bool applyZip64Extra(const unsigned char* extra, size_t length, ZIP_MEMBER& member, bool localToo,
                     std::string& reason) {
  size_t at = 0;
  while (at + 4 <= length) {
    const uint32_t id = le16(extra + at);
    const size_t size = le16(extra + at + 2);
    if (at + 4 + size > length) {
      reason = "the directory entry of '" + member.name + "' has an extra field that runs past it";
      return false;
    }
    if (id == 0x0001) {
      const unsigned char* value = extra + at + 4;
      size_t left = size;
      auto take = [&](unsigned long long& field) {
        if (left < 8) {
          reason = "the zip64 field of '" + member.name + "' is shorter than its sizes";
          return false;
        }
        field = le64(value);
        value += 8;
        left -= 8;
        return true;
      };
      if ((member.size == 0xffffffffULL && !take(member.size)) ||
          (member.compressedSize == 0xffffffffULL && !take(member.compressedSize)) ||
          (!localToo && member.localHeader == 0xffffffffULL && !take(member.localHeader)))
        return false;
    }
    at += 4 + size;
  }
  return true;
}

}  // namespace

std::string zipMethodName(int method) {
  switch (method) {
    case 0:
      return "stored";
    case 8:
      return "deflated";
    case 9:
      return "deflate64 (method 9)";
    case 12:
      return "bzip2 (method 12)";
    case 14:
      return "LZMA (method 14)";
    case 93:
      return "zstd (method 93)";
    case 95:
      return "xz (method 95)";
  }
  return "method " + std::to_string(method);
}

bool readZipDirectory(FILE* archive, long long length, ZIP_DIRECTORY& directoryRead,
                      std::string& reason) {
  DIRECTORY_PLACE place;
  if (!findDirectory(archive, length, place, reason))
    return false;
  if (place.offset > static_cast<unsigned long long>(place.end) ||
      place.size > static_cast<unsigned long long>(place.end) - place.offset) {
    reason = "its directory of " + number(place.size) + " bytes at " + number(place.offset) +
             " runs past the end of the archive's " + std::to_string(length) + " bytes";
    return false;
  }
  if (place.entries > place.size / 46) {
    reason = "its directory of " + number(place.size) + " bytes cannot hold the " +
             number(place.entries) + " entries it counts";
    return false;
  }
  std::vector<unsigned char> directory(static_cast<size_t>(place.size));
  if (!readBytesAt(archive, place.offset, directory.data(), directory.size())) {
    reason = "its directory cannot be read";
    return false;
  }
  std::vector<ZIP_MEMBER> found;
  size_t at = 0;
  for (unsigned long long k = 0; k < place.entries; k++) {
    const unsigned char* entry = directory.data() + at;
    if (directory.size() - at < 46 || le32(entry) != kDirectoryEntry) {
      reason = "its directory entry " + number(k) + " is broken (no entry signature at " +
               number(place.offset + at) + ")";
      return false;
    }
    const size_t nameLength = le16(entry + 28), extraLength = le16(entry + 30),
                 commentLength = le16(entry + 32);
    if (directory.size() - at - 46 < nameLength + extraLength + commentLength) {
      reason = "its directory entry " + number(k) + " runs past the directory";
      return false;
    }
    ZIP_MEMBER member;
    member.name.assign(reinterpret_cast<const char*>(entry + 46), nameLength);
    member.flags = le16(entry + 8);
    member.method = static_cast<int>(le16(entry + 10));
    member.crc = le32(entry + 16);
    member.compressedSize = le32(entry + 20);
    member.size = le32(entry + 24);
    member.localHeader = le32(entry + 42);
    if (le16(entry + 34) != 0 && le16(entry + 34) != 0xffff) {
      reason = "it spans several disks, which is not read";
      return false;
    }
    if (!applyZip64Extra(entry + 46 + nameLength, extraLength, member, false, reason))
      return false;
    found.push_back(member);
    at += 46 + nameLength + extraLength + commentLength;
  }
  directoryRead.members = std::move(found);
  directoryRead.start = static_cast<long long>(place.offset);
  return true;
}

// ---------------------------------------------------------------- the member's stream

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
    if (now > 0 && !readBytesAt(archive, dataStart + position, into, now))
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
    if (!readBytesAt(archive, dataStart + compressedRead, input.data(), take))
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
        return broken("its data inflates to " + number(produced) + " bytes, not the " +
                      number(member.size) + " its directory gives");
      if (!refill())
        return -1;
      zlib.next_out = target;
      zlib.avail_out = static_cast<uInt>(now);
      const int status = inflate(&zlib, Z_NO_FLUSH);
      const size_t got = static_cast<size_t>(zlib.next_out - target);
      if (status == Z_STREAM_END) {
        streamEnded = true;
      } else if (status == Z_BUF_ERROR && got == 0) {
        return broken("its deflated data ends before its " + number(member.size) + " bytes");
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
    return produced >= target || fail("its data ends before byte " + number(target));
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
    reason = named + "is stored, but its directory gives " + number(member.compressedSize) +
             " bytes stored for " + number(member.size);
    return false;
  }
  if (member.size > static_cast<unsigned long long>(INT64_MAX)) {
    reason = named + "is larger than a file can address (" + number(member.size) + " bytes)";
    return false;
  }
  unsigned char local[30];
  const unsigned long long limit = static_cast<unsigned long long>(std::max(0LL, directoryStart));
  if (member.localHeader + sizeof(local) > limit ||
      !readBytesAt(archive, member.localHeader, local, sizeof(local)) ||
      le32(local) != kLocalHeader) {
    reason = named + "has no local header at " + number(member.localHeader);
    return false;
  }
  const unsigned long long dataStart =
      member.localHeader + 30 + le16(local + 26) + le16(local + 28);
  std::string localName(le16(local + 26), '\0');
  if (!readBytesAt(archive, member.localHeader + 30,
                   reinterpret_cast<unsigned char*>(&localName[0]), localName.size()) ||
      localName != member.name) {
    reason = named + "has a local header of another name";
    return false;
  }
  if (dataStart > limit || member.compressedSize > limit - dataStart) {
    reason = named + "has " + number(member.compressedSize) + " bytes of data at " +
             number(dataStart) + ", past the start of the archive's directory at " + number(limit);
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
      state.fail("its data inflates to more than the " + number(size) +
                 " bytes its directory gives");
  }
  if (!state.failure.empty()) {
    reason = "its member '" + state.member.name + "': " + state.failure;
    return false;
  }
  return true;
}

// The zip directory is found from the end of the archive (the end record,
// then the zip64 locator and record where there is one, as there must be
// where the end record's fields are saturated), read whole (it lies within
// the archive, so its size is bounded by the archive's) and walked entry by
// entry, each field checked against what is left.
#include "ZIP_ARCHIVE.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ZIP_BYTES.h"

namespace {

// Each signature is the number zipLe32 makes of the record's first four bytes, so the bytes
// "PK\5\6" read as 0x06054b50.
const uint32_t kEndRecord = 0x06054b50;
const uint32_t kZip64Locator = 0x07064b50;
const uint32_t kZip64EndRecord = 0x06064b50;
const uint32_t kDirectoryEntry = 0x02014b50;
const long long kEndRecordBytes = 22;
// The comment's length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
// bytes before the archive's end.
const long long kLongestComment = 65535;

// The directory's place, from the end record or the zip64 one.
struct DIRECTORY_PLACE {
  unsigned long long entries = 0, size = 0, offset = 0;
  long long end = 0;  // where the records after the directory start
};

// Follows the 20-byte locator that sits directly before the end record to the zip64 end record,
// and replaces all of `place` with that record's values. `place` is left as it was on failure.
bool findZip64Directory(FILE* archive, long long endRecord, DIRECTORY_PLACE& place,
                        std::string& reason) {
  unsigned char locator[20];
  if (endRecord < 20 ||
      !readZipBytes(archive, static_cast<unsigned long long>(endRecord - 20), locator,
                    sizeof(locator)) ||
      zipLe32(locator) != kZip64Locator) {
    reason =
        "its end record says the directory is in a zip64 record, but there is no zip64 "
        "locator before it";
    return false;
  }
  const unsigned long long recordAt = zipLe64(locator + 8);
  // The disk holding the zip64 record must be 0, while the total number of disks may be given as 0
  // or 1.
  if (zipLe32(locator + 4) != 0 || zipLe32(locator + 16) > 1) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  unsigned char record[56];
  // The record's 56 fixed bytes must end before the locator: with the end record at 1000, the
  // locator is at 980 and the record at 924 or lower. An offset so large that the sum wraps is
  // still refused by readZipBytes, which takes none above INT64_MAX.
  if (recordAt + sizeof(record) > static_cast<unsigned long long>(endRecord - 20) ||
      !readZipBytes(archive, recordAt, record, sizeof(record)) ||
      zipLe32(record) != kZip64EndRecord) {
    reason =
        "its zip64 locator points at " + zipNumber(recordAt) + ", where no zip64 end record is";
    return false;
  }
  if (zipLe32(record + 16) != 0 || zipLe32(record + 20) != 0) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  place.entries = zipLe64(record + 32);
  place.size = zipLe64(record + 40);
  place.offset = zipLe64(record + 48);
  // The directory has to end before the zip64 record, not merely before the end record, so the
  // bound moves down to it.
  place.end = static_cast<long long>(recordAt);
  return true;
}

bool findDirectory(FILE* archive, long long length, DIRECTORY_PLACE& place, std::string& reason) {
  if (length < kEndRecordBytes) {
    reason = "too short for a zip archive (" + std::to_string(length) + " bytes)";
    return false;
  }
  // A short archive is read whole, a longer one only as far back as an end record can start.
  const long long tail = std::min(length, kEndRecordBytes + kLongestComment);
  std::vector<unsigned char> bytes(static_cast<size_t>(tail));
  if (!readZipBytes(archive, static_cast<unsigned long long>(length - tail), bytes.data(),
                    bytes.size())) {
    reason = "its end cannot be read";
    return false;
  }
  // the last end record whose comment ends within the archive
  long long found = -1;
  // Walks backwards from the last place a 22-byte record fits. The signature may also occur by
  // chance inside a comment, so the comment length is tested too: in a tail of 100 bytes, a match
  // at 78 with no comment is taken, one at 70 with a 20-byte comment (ending at 112) is passed
  // over.
  for (long long at = tail - kEndRecordBytes; at >= 0 && found < 0; at--) {
    const unsigned char* p = bytes.data() + at;
    if (zipLe32(p) == kEndRecord && at + kEndRecordBytes + zipLe16(p + 20) <= tail)
      found = at;
  }
  if (found < 0) {
    reason = "it has no zip end record: not a whole zip archive (cut short?)";
    return false;
  }
  const unsigned char* end = bytes.data() + found;
  // From an index in the tail to an offset in the archive: for 100000 bytes the tail starts at
  // 34443, so a record found at 65535 lies at 99978.
  const long long endRecord = length - tail + found;
  if (zipLe16(end + 4) != 0 || zipLe16(end + 6) != 0) {
    reason = "it spans several disks, which is not read";
    return false;
  }
  place.entries = zipLe16(end + 10);
  place.size = zipLe32(end + 12);
  place.offset = zipLe32(end + 16);
  place.end = endRecord;
  // a zip64 locator before the end record gives the directory's place in
  // 64 bits, as it must where the end record's fields are saturated
  const bool saturated =
      place.entries == 0xffff || place.size == 0xffffffffULL || place.offset == 0xffffffffULL;
  unsigned char mark[4];
  // The test for 20 bytes comes first, since the subtraction would otherwise go negative and be
  // cast to a huge offset.
  const bool located =
      endRecord >= 20 &&
      readZipBytes(archive, static_cast<unsigned long long>(endRecord - 20), mark, sizeof(mark)) &&
      zipLe32(mark) == kZip64Locator;
  // Saturated fields without a locator go this way too and are refused there, so 0xffff is not
  // taken for a real count.
  if (saturated || located)
    return findZip64Directory(archive, endRecord, place, reason);
  return true;
}

// The zip64 extra field's 64-bit values, in their order, for the fields of
// the entry that are saturated.
bool applyZip64Extra(const unsigned char* extra, size_t length, ZIP_MEMBER& member, bool localToo,
                     std::string& reason) {
  size_t at = 0;
  // Each extra field is a 16-bit id, a 16-bit size and that many bytes. Fewer than four bytes left
  // over cannot hold a header and are ignored.
  while (at + 4 <= length) {
    const uint32_t id = zipLe16(extra + at);
    const size_t size = zipLe16(extra + at + 2);
    if (at + 4 + size > length) {
      reason = "the directory entry of '" + member.name + "' has an extra field that runs past it";
      return false;
    }
    if (id == 0x0001) {
      const unsigned char* value = extra + at + 4;
      size_t left = size;
      // Hands out the next eight bytes and moves on, so the order of the calls decides which value
      // each field gets.
      auto take = [&](unsigned long long& field) {
        if (left < 8) {
          reason = "the zip64 field of '" + member.name + "' is shorter than its sizes";
          return false;
        }
        field = zipLe64(value);
        value += 8;
        left -= 8;
        return true;
      };
      // Only saturated fields have a value here. If the size and the local header's offset are
      // saturated but the compressed size is not, the first eight bytes are the size and the next
      // eight the offset.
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

// Names more methods than ZIP_MEMBER_STREAM opens, so that its refusal can say what the member is
// compressed with.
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

// Members are gathered in a local vector and handed over only once every entry has passed, so
// `directoryRead` is unchanged on failure.
bool readZipDirectory(FILE* archive, long long length, ZIP_DIRECTORY& directoryRead,
                      std::string& reason) {
  DIRECTORY_PLACE place;
  if (!findDirectory(archive, length, place, reason))
    return false;
  // The offset is checked first so that the subtraction cannot wrap; adding offset and size could
  // overflow with 64-bit values.
  if (place.offset > static_cast<unsigned long long>(place.end) ||
      place.size > static_cast<unsigned long long>(place.end) - place.offset) {
    reason = "its directory of " + zipNumber(place.size) + " bytes at " + zipNumber(place.offset) +
             " runs past the end of the archive's " + std::to_string(length) + " bytes";
    return false;
  }
  // An entry takes at least 46 bytes, so 460 bytes hold at most 10. This refuses an absurd count
  // before anything is allocated or walked.
  if (place.entries > place.size / 46) {
    reason = "its directory of " + zipNumber(place.size) + " bytes cannot hold the " +
             zipNumber(place.entries) + " entries it counts";
    return false;
  }
  std::vector<unsigned char> directory(static_cast<size_t>(place.size));
  if (!readZipBytes(archive, place.offset, directory.data(), directory.size())) {
    reason = "its directory cannot be read";
    return false;
  }
  std::vector<ZIP_MEMBER> found;
  size_t at = 0;
  for (unsigned long long k = 0; k < place.entries; k++) {
    const unsigned char* entry = directory.data() + at;
    // `at` never passes the directory's end, because each step was checked against what was left,
    // so this subtraction cannot wrap.
    if (directory.size() - at < 46 || zipLe32(entry) != kDirectoryEntry) {
      reason = "its directory entry " + zipNumber(k) + " is broken (no entry signature at " +
               zipNumber(place.offset + at) + ")";
      return false;
    }
    const size_t nameLength = zipLe16(entry + 28), extraLength = zipLe16(entry + 30),
                 commentLength = zipLe16(entry + 32);
    // The 46 bytes are known to be there from the check above, and three 16-bit lengths cannot
    // overflow their sum.
    if (directory.size() - at - 46 < nameLength + extraLength + commentLength) {
      reason = "its directory entry " + zipNumber(k) + " runs past the directory";
      return false;
    }
    ZIP_MEMBER member;
    member.name.assign(reinterpret_cast<const char*>(entry + 46), nameLength);
    member.flags = zipLe16(entry + 8);
    member.method = static_cast<int>(zipLe16(entry + 10));
    member.crc = zipLe32(entry + 16);
    member.compressedSize = zipLe32(entry + 20);
    member.size = zipLe32(entry + 24);
    member.localHeader = zipLe32(entry + 42);
    // 0xffff is let through as a saturated disk number; its zip64 value is not looked at.
    if (zipLe16(entry + 34) != 0 && zipLe16(entry + 34) != 0xffff) {
      reason = "it spans several disks, which is not read";
      return false;
    }
    // Must come after the 32-bit fields are set, since their saturated values tell which ones to
    // replace.
    if (!applyZip64Extra(entry + 46 + nameLength, extraLength, member, false, reason))
      return false;
    found.push_back(member);
    at += 46 + nameLength + extraLength + commentLength;
  }
  directoryRead.members = std::move(found);
  // ZIP_MEMBER_STREAM::open takes this as the limit that a member's header and data must stay
  // below.
  directoryRead.start = static_cast<long long>(place.offset);
  return true;
}

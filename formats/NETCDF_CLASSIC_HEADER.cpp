// The classic header's grammar: the magic "CDF" and its version, the record
// count, then the lists of dimensions, global attributes and variables,
// each a tag and a count (ABSENT is both zero). Counts, lengths and dimension
// ids are 4 bytes in CDF-1 and CDF-2 and 8 in CDF-5; a variable's begin is
// 4 bytes in CDF-1 only. All big-endian, names and values padded to 4.
#include "NETCDF_CLASSIC_HEADER.h"

#include <cstdint>

#include "FIELD_FORMAT.h"

namespace {

// The tag ahead of each kind of list. listHead compares it with the kind due at that place, so a
// reader that has lost its position is likely to stop here.
const uint32_t kDimensionTag = 0x0A;
const uint32_t kVariableTag = 0x0B;
const uint32_t kAttributeTag = 0x0C;
// Longer than any name libnetcdf writes (NC_MAX_NAME is 256).
const uint64_t kLongestName = 1 << 16;
// More entries than this in one list are taken for a broken header.
const uint64_t kMostEntries = 1 << 20;

// The bytes of one value of a type, or 0 for an unknown number, which callers report as a broken
// header. Types 7 to 11 belong to CDF-5 alone; that is checked by the callers, which know the
// version.
unsigned typeBytes(int type) {
  switch (type) {
    case 1:  // byte
    case 2:  // char
    case 7:  // ubyte
      return 1;
    case 3:  // short
    case 8:  // ushort
      return 2;
    case 4:  // int
    case 5:  // float
    case 9:  // uint
      return 4;
    case 6:   // double
    case 10:  // int64
    case 11:  // uint64
      return 8;
    default:
      return 0;
  }
}

// Reads the header from its start, never past the file's end.
class HEADER_READER {
 public:
  HEADER_READER(FILE* file, long long length) : _file(file), _length(length) {}
  // Sets the width of every later count, so it must be assigned from the magic number before the
  // first call of count().
  int version = 1;
  // Why the last call returned false. Callers stop at the first failure, so it keeps the first
  // cause.
  std::string problem;

  unsigned long long at() const { return _at; }

  // A negative file length means unknown; then only a short fread reveals the end. `_at` moves
  // forward only on success, so error messages give the offset where the failed item began.
  bool bytes(void* out, size_t count, const char* what) {
    if (_length >= 0 && _at + count > static_cast<unsigned long long>(_length)) {
      return cutShort(what);
    }
    if (count > 0 && std::fread(out, 1, count, _file) != count) {
      return cutShort(what);
    }
    _at += count;
    return true;
  }
  bool u32(uint32_t& value, const char* what) {
    unsigned char b[4];
    if (!bytes(b, 4, what)) {
      return false;
    }
    value = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
            static_cast<uint32_t>(b[2]) << 8 | b[3];
    return true;
  }
  bool u64(uint64_t& value, const char* what) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (!u32(high, what) || !u32(low, what)) {
      return false;
    }
    value = static_cast<uint64_t>(high) << 32 | low;
    return true;
  }
  // A count, a length or a dimension id: 8 bytes in CDF-5, else 4.
  bool count(uint64_t& value, const char* what) {
    if (version == 5) {
      return u64(value, what);
    }
    uint32_t small = 0;
    if (!u32(small, what)) {
      return false;
    }
    value = small;
    return true;
  }
  // The count has 128 bits because an attribute's size, up to 2^64 values of 8 bytes, does not fit
  // in 64. Seeking past the end of a file succeeds by itself, so it is the comparison with the
  // length that finds a file cut short; when the length is unknown, the next read does.
  bool skip(unsigned __int128 count, const char* what) {
    if (_length >= 0 && _at + count > static_cast<unsigned long long>(_length)) {
      return cutShort(what);
    }
    if (std::fseek(_file, static_cast<long>(_at + count), SEEK_SET) != 0) {
      return cutShort(what);
    }
    _at += static_cast<unsigned long long>(count);
    return true;
  }
  bool name(std::string& text, const char* what) {
    uint64_t length = 0;
    if (!count(length, what)) {
      return false;
    }
    // Checked before the string is allocated, so a broken length cannot ask for a huge buffer.
    if (length == 0 || length > kLongestName) {
      return broken(std::string("a name of ") + decimalText(length) + " bytes in " + what);
    }
    text.assign(static_cast<size_t>(length), '\0');
    // Names are padded to a multiple of 4: a length of 5 skips 3 more bytes, a length of 8 skips
    // none, thanks to the outer % 4.
    return bytes(&text[0], text.size(), what) && skip((4 - length % 4) % 4, what);
  }
  // Returns false so that a caller can record the problem and fail in one statement.
  bool broken(const std::string& what) {
    problem = "a broken netCDF header (" + what + " at byte " + std::to_string(_at) + ")";
    return false;
  }

 private:
  bool cutShort(const char* what) {
    problem = "the file is cut short: its header ends at byte " +
              std::to_string(_length >= 0 ? _length : static_cast<long long>(_at)) + ", in " + what;
    return false;
  }
  FILE* _file;
  long long _length;
  unsigned long long _at = 0;
};

// A list's tag and count: false unless it is ABSENT or tagged `tag`.
bool listHead(HEADER_READER& reader, uint32_t tag, const char* what, uint64_t& entries) {
  // The count is read even after a zero tag, as both fields are present in an ABSENT list. A zero
  // tag with entries is refused, while the right tag with a count of 0 is an empty list.
  uint32_t found = 0;
  if (!reader.u32(found, what) || !reader.count(entries, what)) {
    return false;
  }
  if (found == 0 && entries == 0) {
    return true;
  }
  if (found != tag) {
    return reader.broken(std::string("the list of ") + what + " is tagged " +
                         std::to_string(found));
  }
  if (entries > kMostEntries) {
    return reader.broken(std::string("a list of ") + decimalText(entries) + " " + what);
  }
  return true;
}

// Attributes are walked only to reach what follows them: no value is kept, but each type must be
// known, since it gives the number of bytes to pass over.
bool skipAttributes(HEADER_READER& reader, const char* what) {
  uint64_t entries = 0;
  if (!listHead(reader, kAttributeTag, what, entries)) {
    return false;
  }
  for (uint64_t i = 0; i < entries; i++) {
    std::string name;
    uint32_t type = 0;
    uint64_t values = 0;
    if (!reader.name(name, what) || !reader.u32(type, what) || !reader.count(values, what)) {
      return false;
    }
    const unsigned bytes = typeBytes(static_cast<int>(type));
    if (bytes == 0 || (reader.version != 5 && type > 6)) {
      return reader.broken("an attribute of type " + std::to_string(type));
    }
    // Three shorts take 6 bytes, and with the padding 8 are skipped.
    const unsigned __int128 size = static_cast<unsigned __int128>(values) * bytes;
    if (!reader.skip(size + (4 - size % 4) % 4, what)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool readClassicHeader(FILE* file, long long length, CLASSIC_HEADER& header, std::string& reason) {
  HEADER_READER reader(file, length);
  // The reader counts its offset from 0, so the stream has to stand at the start of the file.
  std::rewind(file);
  unsigned char magic[4];
  if (!reader.bytes(magic, 4, "its magic number")) {
    reason = reader.problem;
    return false;
  }
  if (magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F' ||
      (magic[3] != 1 && magic[3] != 2 && magic[3] != 5)) {
    reason = "not a netCDF classic file (it does not start with CDF 1, 2 or 5)";
    return false;
  }
  reader.version = magic[3];
  CLASSIC_HEADER found;
  found.version = reader.version;
  uint64_t records = 0;
  uint64_t entries = 0;
  std::vector<uint64_t> dimensions;
  // From here on `ok` guards every step: after a failure nothing more is read, and the reader's
  // problem still describes the first one.
  bool ok = reader.count(records, "its record count") &&
            listHead(reader, kDimensionTag, "dimensions", entries);
  for (uint64_t i = 0; ok && i < entries; i++) {
    std::string name;
    uint64_t size = 0;
    ok = reader.name(name, "dimensions") && reader.count(size, "dimensions");
    // The position in this vector is the dimension id that variables refer to. A size of 0 marks
    // the record dimension.
    dimensions.push_back(size);
  }
  ok = ok && skipAttributes(reader, "global attributes") &&
       listHead(reader, kVariableTag, "variables", entries);
  for (uint64_t i = 0; ok && i < entries; i++) {
    CLASSIC_VARIABLE variable;
    uint64_t rank = 0;
    ok = reader.name(variable.name, "variables") && reader.count(rank, "variables");
    // A variable may name one dimension more than once, so its rank can exceed the number of
    // dimensions; the allowance is 1024 beyond it.
    if (ok && rank > dimensions.size() + 1024) {
      ok = reader.broken("a variable of " + decimalText(rank) + " dimensions");
    }
    for (uint64_t d = 0; ok && d < rank; d++) {
      uint64_t id = 0;
      ok = reader.count(id, "variables");
      if (ok && id >= dimensions.size()) {
        ok = reader.broken("dimension id " + decimalText(id) + " of " +
                           std::to_string(dimensions.size()));
      } else if (ok) {
        // Only a first dimension of size 0 makes a record variable. The 0 stays in the shape, and
        // whoever multiplies the shape out has to leave it aside.
        variable.record = variable.record || (d == 0 && dimensions[id] == 0);
        variable.shape.push_back(dimensions[id]);
      }
    }
    uint32_t type = 0;
    uint64_t size = 0;
    uint32_t smallSize = 0;
    uint32_t smallBegin = 0;
    uint64_t begin = 0;
    // The order is that of the file: attributes, type, vsize, begin. The attributes have no fixed
    // length, so they must be walked to find the type.
    ok = ok && skipAttributes(reader, "variable attributes") && reader.u32(type, "variables");
    if (ok && (typeBytes(static_cast<int>(type)) == 0 || (reader.version != 5 && type > 6))) {
      ok = reader.broken("a variable of type " + std::to_string(type));
    }
    // vsize: 4 bytes but in CDF-5 (recomputed from the shape, as libnetcdf does)
    ok = ok &&
         (reader.version == 5 ? reader.u64(size, "variables") : reader.u32(smallSize, "variables"));
    ok = ok && (reader.version == 1 ? reader.u32(smallBegin, "variables")
                                    : reader.u64(begin, "variables"));
    if (ok) {
      variable.type = static_cast<int>(type);
      // Just one of the two was read: CDF-1 fills the 4-byte value, the other versions the 8-byte
      // one.
      variable.begin = reader.version == 1 ? smallBegin : begin;
      found.variables.push_back(variable);
    }
  }
  if (!ok) {
    reason = reader.problem;
    return false;
  }
  // streaming files keep no count: libnetcdf counts their records from the file's length
  const bool streaming = reader.version == 5 ? records == ~0ULL : records == 0xFFFFFFFFULL;
  // The mark of a streaming file is a count with all bits set, in the width of its version. It is
  // stored as 0, so classicValuesAllInFile then checks only where record variables begin.
  found.records = streaming ? 0 : records;
  // The caller's header is replaced only here, so a failed read leaves it as it was.
  header = std::move(found);
  return true;
}

// Works out the byte where the variable's last value ends and compares it with the file's length.
// `records` comes from the caller, as the header's own count is 0 for a streaming file.
bool classicValuesInFile(const CLASSIC_HEADER& header, const std::string& name,
                         unsigned long long records, long long length, std::string& reason) {
  const CLASSIC_VARIABLE* variable = nullptr;
  // the bytes of one record of every record variable, each padded to 4
  // unless it is the only one
  unsigned __int128 recordBytes = 0;
  int recordVariables = 0;
  const unsigned __int128 beyond = static_cast<unsigned __int128>(1) << 100;
  // The bytes of one record of a record variable, or of the whole of any other. Skipping the
  // record dimension keeps its 0 from making the product 0: shorts of shape (0, 3, 5) take 2 * 3 *
  // 5 = 30 bytes.
  auto slabOf = [&](const CLASSIC_VARIABLE& v) {
    unsigned __int128 bytes = typeBytes(v.type);
    for (size_t d = v.record ? 1 : 0; d < v.shape.size(); d++) {
      bytes =
          bytes > beyond ? bytes : bytes * (v.shape[d] > (1ULL << 62) ? (1ULL << 62) : v.shape[d]);
    }
    return bytes > beyond ? beyond : bytes;
  };
  for (const CLASSIC_VARIABLE& v : header.variables) {
    if (v.name == name) {
      variable = &v;
    }
    // Every record variable counts, not just the one asked for, because a record holds a slab of
    // each in turn and their sum is the distance from one record to the next.
    if (v.record) {
      recordVariables++;
      const unsigned __int128 slab = slabOf(v);
      recordBytes += slab + (4 - slab % 4) % 4;
    }
  }
  if (variable == nullptr) {
    reason = "its header, walked byte by byte, has no variable " + name;
    return false;
  }
  const unsigned __int128 slab = slabOf(*variable);
  // A lone record variable is stored without padding between records: 30 bytes each, not 32.
  if (recordVariables == 1) {
    recordBytes = slab;
  }
  unsigned __int128 end = variable->begin;
  if (!variable->record) {
    end += slab;
  } else if (records > 0) {
    // The last record starts records - 1 strides after begin, and only this variable's slab
    // follows. With begin 200, 10 records and slabs of 30 and 4 bytes, the stride is 32 + 4 = 36,
    // so the 30-byte variable ends at 200 + 9 * 36 + 30 = 554.
    end += static_cast<unsigned __int128>(records - 1) *
               (recordBytes > beyond ? beyond : recordBytes) +
           slab;
  }
  // Values that end exactly at the file's end pass. With an unknown length nothing is compared.
  if (length >= 0 && end > static_cast<unsigned __int128>(length)) {
    reason = "the values of " + name + " would end at byte " +
             (end >= beyond ? std::string("2^100 or more") : decimalText(end)) +
             ", past the end of the file (" + std::to_string(length) +
             " bytes): it is cut short, or its header is wrong";
    return false;
  }
  return true;
}

// Stops at the first variable that does not fit, whose reason is the one reported. A header
// without variables passes.
bool classicValuesAllInFile(const CLASSIC_HEADER& header, long long length, std::string& reason) {
  for (const CLASSIC_VARIABLE& variable : header.variables) {
    if (!classicValuesInFile(header, variable.name, header.records, length, reason)) {
      return false;
    }
  }
  return true;
}

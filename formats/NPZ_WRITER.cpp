/*
 * Writes a zip archive of one stored member whose length and checksum are not known until its
 * bytes have gone by. writeNpz puts down a local header with zeros in those fields, then lets the
 * callback write through a cookie stream whose sinkWrite passes the bytes on and tallies them in a
 * COUNTING_SINK. Once that stream is closed it goes back to fill in the header, then appends the
 * central directory and the end record.
 */
#include "NPZ_WRITER.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The member's bytes on their way to the archive, counted and their CRC
// kept.
struct COUNTING_SINK {
  FILE* file;
  uLong crc;
  // Wider than the zip's 32-bit size field, so a member too big for it is still counted correctly
  // and can be refused.
  unsigned long long bytes;
};

ssize_t sinkWrite(void* cookie, const char* data, size_t size) {
  COUNTING_SINK& sink = *static_cast<COUNTING_SINK*>(cookie);
  if (std::fwrite(data, 1, size, sink.file) != size) {
    return -1;
  }
  // zlib's crc32 takes its length as a uInt, so a larger buffer goes in by pieces of at most 1
  // GiB: 2.5 GiB takes three.
  for (size_t done = 0; done < size;) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
    sink.crc = crc32(sink.crc, reinterpret_cast<const Bytef*>(data + done), piece);
    done += piece;
  }
  sink.bytes += size;
  return static_cast<ssize_t>(size);
}

// Low byte first, as zip wants: 0x04034b50 through put32 comes out as 50 4B 03 04, "PK\3\4".
void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

const unsigned kVersion = 20;  // 2.0: stored members
const unsigned kDate = 0x21;   // 1980-01-01, as np.savez's zipfile stamps none

// The fields local and central headers share, from "version needed" on.
std::string sharedFields(uint32_t crc, uint32_t size, const std::string& member) {
  // These come to 26 bytes; with the 4-byte signature the local header is 30 bytes before the
  // name.
  std::string out;
  put16(out, kVersion);
  put16(out, 0);  // flags
  put16(out, 0);  // stored
  put16(out, 0);  // time
  put16(out, kDate);
  put32(out, crc);
  put32(out, size);  // compressed size
  put32(out, size);
  put16(out, static_cast<unsigned>(member.size()));
  put16(out, 0);  // extra field
  return out;
}

bool writeAll(FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool writeNpz(FILE* file, const std::string& member,
              const std::function<bool(FILE* stream, std::string& reason)>& writeMember,
              std::string& reason) {
  const long start = std::ftell(file);
  if (start < 0) {
    reason = std::string("the file cannot be sought in (") + std::strerror(errno) + ")";
    return false;
  }
  std::string local;
  put32(local, 0x04034b50);
  local += sharedFields(0, 0, member) + member;
  if (!writeAll(file, local)) {
    reason = std::strerror(errno);
    return false;
  }
  COUNTING_SINK sink = {file, crc32(0, Z_NULL, 0), 0};
  cookie_io_functions_t functions = {};
  functions.write = sinkWrite;
  FILE* stream = fopencookie(&sink, "wb", functions);
  if (stream == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = writeMember(stream, reason);
  // Closing flushes what the stream still buffers into the sink, so crc and bytes are final only
  // after it. It runs even when writeMember failed, whose reason is then the one kept.
  const bool closed = std::fclose(stream) == 0;
  if (!written) {
    return false;
  }
  if (!closed) {
    reason = std::strerror(errno);
    return false;
  }
  // The value 0xFFFFFFFF itself is refused too, as zip reserves it to mean "see the zip64 field".
  if (sink.bytes >= 0xFFFFFFFFull) {
    reason = "the array is " + std::to_string(sink.bytes) +
             " bytes long: a .npz member of 4 GiB or more needs zip64, not written here (write "
             "a .npy)";
    return false;
  }
  const uint32_t crc = static_cast<uint32_t>(sink.crc);
  const uint32_t size = static_cast<uint32_t>(sink.bytes);
  // the local header's CRC and sizes, now known
  std::string sizes;
  put32(sizes, crc);
  put32(sizes, size);
  put32(sizes, size);
  // Where the central directory begins. With start 0, "arr_0.npy" and 152 bytes of data: 39 + 152
  // = 191.
  const long end = start + static_cast<long>(local.size()) + static_cast<long>(size);
  std::string central;
  put32(central, 0x02014b50);
  put16(central, kVersion);  // made by
  central += sharedFields(crc, size, member);
  put16(central, 0);  // comment
  put16(central, 0);  // disk
  put16(central, 0);  // internal attributes
  put32(central, 0);  // external attributes
  put32(central, static_cast<uint32_t>(start));
  central += member;
  std::string last;
  put32(last, 0x06054b50);
  put16(last, 0);
  put16(last, 0);
  put16(last, 1);
  put16(last, 1);
  put32(last, static_cast<uint32_t>(central.size()));
  put32(last, static_cast<uint32_t>(end));
  put16(last, 0);
  // The CRC lies 14 bytes into the header, after the signature (4) and five 16-bit fields (10).
  // The second seek is needed because the patch leaves the position just before the name lengths,
  // where the directory would overwrite the member. The flush brings out late write errors before
  // success is returned.
  const bool ok = std::fseek(file, start + 14, SEEK_SET) == 0 && writeAll(file, sizes) &&
                  std::fseek(file, end, SEEK_SET) == 0 && writeAll(file, central + last) &&
                  std::fflush(file) == 0;
  if (!ok) {
    reason = std::strerror(errno);
  }
  return ok;
}

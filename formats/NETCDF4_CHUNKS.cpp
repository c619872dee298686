/*
 * Reads a chunked 2-D dataset by fetching and decoding its raw chunks on several threads. open
 * uses libhdf5 to check the layout, type and filters and to record where each chunk lies, then
 * opens a plain file descriptor. readRows works from that table and descriptor, so it needs an
 * open that returned true. Its threads share a counter that deals out chunks and a flag that stops
 * them on failure, while each has its own buffers.
 */
#include "NETCDF4_CHUNKS.h"

#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Closes the HDF5 handles it holds.
struct H5_HANDLES {
  hid_t file = -1, dataset = -1, space = -1, create = -1;
  ~H5_HANDLES() {
    if (create >= 0)
      H5Pclose(create);
    if (space >= 0)
      H5Sclose(space);
    if (dataset >= 0)
      H5Dclose(dataset);
    if (file >= 0)
      H5Fclose(file);
  }
};

// pread is given its offset and leaves the descriptor's position alone, so several threads can use
// one descriptor. Short reads are continued; an error or the end of the file before `length` bytes
// is a failure.
bool readAt(int descriptor, long long offset, unsigned char* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(descriptor, out + done, length - done,
                                static_cast<off_t>(offset + static_cast<long long>(done)));
    if (got <= 0) {
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

NETCDF4_CHUNKS::~NETCDF4_CHUNKS() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
  }
}

bool NETCDF4_CHUNKS::open(const std::string& fileName, const std::string& datasetPath,
                          long long height, long long width, size_t valueBytes) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  H5_HANDLES h;
  hsize_t dims[2] = {0, 0}, chunk[2] = {0, 0}, count = 0;
  // The order matters: each call needs the handle made before it, and the rank is known to be 2
  // before the extents are written into two-element arrays.
  if (datasetPath.empty() ||
      (h.file = H5Fopen(fileName.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) < 0 ||
      (h.dataset = H5Dopen2(h.file, datasetPath.c_str(), H5P_DEFAULT)) < 0 ||
      (h.space = H5Dget_space(h.dataset)) < 0 || H5Sget_simple_extent_ndims(h.space) != 2 ||
      H5Sget_simple_extent_dims(h.space, dims, nullptr) != 2 ||
      static_cast<long long>(dims[0]) != height || static_cast<long long>(dims[1]) != width ||
      (h.create = H5Dget_create_plist(h.dataset)) < 0 || H5Pget_layout(h.create) != H5D_CHUNKED ||
      H5Pget_chunk(h.create, 2, chunk) != 2 || chunk[0] == 0 || chunk[1] == 0 ||
      H5Dget_num_chunks(h.dataset, h.space, &count) < 0) {
    return false;
  }
  // little-endian values of the size the reader decodes
  const hid_t type = H5Dget_type(h.dataset);
  const bool little =
      type >= 0 && H5Tget_order(type) == H5T_ORDER_LE && H5Tget_size(type) == valueBytes;
  if (type >= 0)
    H5Tclose(type);
  if (!little) {
    return false;
  }
  const int filters = H5Pget_nfilters(h.create);
  for (int i = 0; i < filters; i++) {
    unsigned flags = 0;
    size_t values = 0;
    unsigned configuration = 0;
    const H5Z_filter_t filter = H5Pget_filter2(h.create, static_cast<unsigned>(i), &flags, &values,
                                               nullptr, 0, nullptr, &configuration);
    // Filters are listed in the order they were applied in writing. Shuffle is taken only ahead of
    // deflate, and once deflate is seen any further filter refuses the dataset, since readRows
    // undoes just that order.
    if (filter == H5Z_FILTER_SHUFFLE && !_deflated) {
      _shuffled = true;  // before deflate: undone after inflating
    } else if (filter == H5Z_FILTER_DEFLATE && !_deflated) {
      _deflated = true;
    } else {
      return false;
    }
  }
  _chunkRows = static_cast<long long>(chunk[0]);
  _chunkColumns = static_cast<long long>(chunk[1]);
  // Rounded up so that partial chunks at the edges count: width 1000 with chunks of 300 gives 4
  // across, height 500 with chunks of 200 gives 3 down, so 12 chunks must be stored.
  const long long across = (width + _chunkColumns - 1) / _chunkColumns;
  const long long down = (height + _chunkRows - 1) / _chunkRows;
  if (static_cast<long long>(count) != across * down) {
    return false;  // chunks never written hold the fill value: libnetcdf knows it
  }
  _chunks.assign(static_cast<size_t>(count), CHUNK());
  std::vector<bool> seen(_chunks.size(), false);
  for (hsize_t i = 0; i < count; i++) {
    hsize_t at[2];
    unsigned skipped = 0;
    haddr_t address = 0;
    hsize_t bytes = 0;
    // `skipped` is the chunk's filter mask: a bit set means that filter was left out for this
    // chunk, which readRows, decoding all chunks alike, could not handle.
    if (H5Dget_chunk_info(h.dataset, h.space, i, at, &skipped, &address, &bytes) < 0 ||
        skipped != 0 || at[0] % chunk[0] != 0 || at[1] % chunk[1] != 0) {
      return false;
    }
    // In the 4-across example the chunk that starts at row 200, column 600 gets index 1 * 4 + 2 =
    // 6.
    const size_t index = static_cast<size_t>(static_cast<long long>(at[0] / chunk[0]) * across +
                                             static_cast<long long>(at[1] / chunk[1]));
    // The table has as many slots as there are chunks, so with no index out of range or repeated,
    // every slot is filled once.
    if (index >= _chunks.size() || seen[index]) {
      return false;
    }
    seen[index] = true;
    _chunks[index] = {static_cast<long long>(address), static_cast<long long>(bytes)};
  }
  // The HDF5 handles close on return; this descriptor stays open for readRows until the
  // destructor.
  _descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  _height = height;
  _width = width;
  _valueBytes = valueBytes;
  return _descriptor >= 0;
}

bool NETCDF4_CHUNKS::readRows(long long first, long long rows, const SEGMENT& segment) const {
  const long long across = (_width + _chunkColumns - 1) / _chunkColumns;
  // Widens the band to whole chunk rows: rows 250 to 449 with chunks of 200 touch chunk rows 1 and
  // 2, as 250 / 200 = 1 and the end is (450 + 199) / 200 = 3.
  const long long firstChunkRow = first / _chunkRows;
  const long long endChunkRow = (first + rows + _chunkRows - 1) / _chunkRows;
  const long long total = (endChunkRow - firstChunkRow) * across;
  // HDF5 stores edge chunks at full size, padding included, so one size holds for every chunk.
  const size_t chunkBytes = static_cast<size_t>(_chunkRows * _chunkColumns) * _valueBytes;
  std::atomic<long long> next{0};
  std::atomic<bool> failed{false};
  const auto worker = [&] {
    std::vector<unsigned char> packed, inflated(chunkBytes), plain(chunkBytes);
    // The atomic increment gives each chunk to one thread. After a failure the others finish the
    // chunk in hand and stop.
    for (long long i; !failed && (i = next++) < total;) {
      const long long chunkRow = firstChunkRow + i / across;
      const long long chunkColumn = i % across;
      const CHUNK& chunk = _chunks[static_cast<size_t>(chunkRow * across + chunkColumn)];
      packed.resize(static_cast<size_t>(chunk.bytes));
      uLongf length = static_cast<uLongf>(chunkBytes);
      // `length` goes in as the room available and comes back as the bytes inflated; a chunk that
      // yields fewer than a full one is refused. Without deflate the stored size itself must
      // match.
      const bool ok =
          readAt(_descriptor, chunk.address, packed.data(), packed.size()) &&
          (_deflated ? uncompress(inflated.data(), &length, packed.data(), packed.size()) == Z_OK &&
                           length == chunkBytes
                     : packed.size() == chunkBytes &&
                           (std::memcpy(inflated.data(), packed.data(), chunkBytes), true));
      if (!ok) {
        failed = true;
        return;
      }
      const unsigned char* values = inflated.data();
      if (_shuffled) {
        // byte b of every value was stored together
        const size_t n = chunkBytes / _valueBytes;
        // With n = 3 values of 4 bytes, value 1 has its bytes at 1, 4, 7 and 10 of the inflated
        // chunk, lowest first.
        if (_valueBytes == 4) {
          const unsigned char *b0 = inflated.data(), *b1 = b0 + n, *b2 = b1 + n, *b3 = b2 + n;
          for (size_t v = 0; v < n; v++) {
            const uint32_t value =
                static_cast<uint32_t>(b0[v]) | static_cast<uint32_t>(b1[v]) << 8 |
                static_cast<uint32_t>(b2[v]) << 16 | static_cast<uint32_t>(b3[v]) << 24;
            std::memcpy(&plain[v * 4], &value, 4);
          }
        } else {
          for (size_t b = 0; b < _valueBytes; b++)
            for (size_t v = 0; v < n; v++) plain[v * _valueBytes + b] = inflated[b * n + v];
        }
        values = plain.data();
      }
      // Leaves out the padding of the last chunk column: at width 1000, chunk column 3 starts at
      // 900 and has 100 real columns of its 300.
      const long long columns = std::min(_chunkColumns, _width - chunkColumn * _chunkColumns);
      for (long long r = 0; r < _chunkRows; r++) {
        const long long row = chunkRow * _chunkRows + r;
        // Drops the chunk's rows outside the band. A band that ends inside a chunk makes the next
        // band inflate that chunk again, hence bands in multiples of chunkRows.
        if (row < first || row >= first + rows) {
          continue;
        }
        segment(row, chunkColumn * _chunkColumns,
                values + static_cast<size_t>(r * _chunkColumns) * _valueBytes,
                static_cast<size_t>(columns));
      }
    }
  };
  // hardware_concurrency may return 0, so at least one core is assumed. No more threads are used
  // than there are chunks.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = static_cast<unsigned>(std::min<long long>(cores, total));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; t++) {
    helpers.emplace_back(worker);
  }
  // The calling thread works too, which is why the helpers are counted from 1. They must be joined
  // before the return, as they use this call's locals by reference.
  worker();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  return !failed;
}

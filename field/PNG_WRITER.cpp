#include "PNG_WRITER.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

#include "PNG_CHUNKS.h"
#include "ZLIB_BANDS.h"

namespace {

// Raw bytes deflated together by default: large enough that the bands'
// flushes and fresh dictionaries cost little, small enough that every core
// gets several bands.
const size_t kBandBytes = 1 << 20;
const size_t kChunkBytes = size_t(1) << 30;

// Fills rows [first, end) into `out`, each behind its filter byte, with the
// "sub" filter (each byte less the same sample of the pixel before), as
// libpng wrote them here: it compresses pictures well and costs little.
void filterRows(const PNG_ROW_FILLER& fill, int first, int end, size_t rowBytes, int pixelBytes,
                std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(end - first) * (rowBytes + 1));
  uint8_t* to = out.data();
  for (int r = first; r < end; r++) {
    fill(r, row.data());
    *to++ = 1;
    const uint8_t* from = row.data();
    for (int i = 0; i < pixelBytes && static_cast<size_t>(i) < rowBytes; i++) {
      to[i] = from[i];
    }
    for (size_t i = static_cast<size_t>(pixelBytes); i < rowBytes; i++) {
      to[i] = static_cast<uint8_t>(from[i] - from[i - pixelBytes]);
    }
    to += rowBytes;
  }
}

// The bands in flight: workers deflate them in any order, at most `window`
// ahead of the one the writer waits for, and the writer takes them in order.
class BAND_QUEUE {
 public:
  BAND_QUEUE(int bands, int window) : _bands(bands), _slots(static_cast<size_t>(window)) {}

  // The next band to deflate, or -1 when there is none or the write failed.
  int take() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _failed || _next >= _bands || _next < _written + window(); });
    if (_failed || _next >= _bands) {
      return -1;
    }
    return _next++;
  }

  void done(int band, DEFLATED_BAND&& deflated, bool ok) {
    std::lock_guard<std::mutex> lock(_mutex);
    SLOT& slot = _slots[static_cast<size_t>(band) % _slots.size()];
    slot.band = std::move(deflated);
    slot.ready = true;
    if (!ok) {
      _failed = true;
    }
    _changed.notify_all();
  }

  // Waits for band `band` (the one after the last written); false when the
  // write failed.
  bool await(int band, DEFLATED_BAND& out) {
    std::unique_lock<std::mutex> lock(_mutex);
    SLOT& slot = _slots[static_cast<size_t>(band) % _slots.size()];
    _changed.wait(lock, [&] { return _failed || slot.ready; });
    if (_failed) {
      return false;
    }
    out = std::move(slot.band);
    slot.ready = false;
    _written = band + 1;
    _changed.notify_all();
    return true;
  }

  void fail() {
    std::lock_guard<std::mutex> lock(_mutex);
    _failed = true;
    _changed.notify_all();
  }

 private:
  struct SLOT {
    DEFLATED_BAND band;
    bool ready = false;
  };
  int window() const { return static_cast<int>(_slots.size()); }

  const int _bands;
  std::vector<SLOT> _slots;
  std::mutex _mutex;
  std::condition_variable _changed;
  int _next = 0;
  int _written = 0;
  bool _failed = false;
};

int threadCount(const PNG_WRITE_OPTIONS& options, int bands) {
  int threads = options.threads;
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  return std::max(1, std::min(threads, bands));
}

}  // namespace

bool writePngStream(FILE* file, int width, int height, bool rgb, const PNG_ROW_FILLER& fill,
                    std::string& reason, const PNG_WRITE_OPTIONS& options) {
  if (width <= 0 || height <= 0) {
    reason = "the view is empty";
    return false;
  }
  const int pixelBytes = rgb ? 3 : 1;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  int bandRows = options.bandRows;
  if (bandRows <= 0) {
    bandRows = static_cast<int>(std::max<size_t>(1, kBandBytes / (rowBytes + 1)));
  }
  bandRows = std::min(bandRows, height);
  const int bands = (height + bandRows - 1) / bandRows;
  const int threads = threadCount(options, bands);

  if (!writePngHeader(file, width, height, pixelBytes)) {
    reason = "write error";
    return false;
  }
  BAND_QUEUE queue(bands, 2 * threads);
  auto work = [&] {
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint8_t> filtered;
    for (int band = queue.take(); band >= 0; band = queue.take()) {
      const int first = band * bandRows;
      const int end = std::min(height, first + bandRows);
      filterRows(fill, first, end, rowBytes, pixelBytes, row, filtered);
      DEFLATED_BAND deflated;
      const bool ok =
          deflateBand(filtered.data(), filtered.size(), band == bands - 1, Z_BEST_SPEED, deflated);
      queue.done(band, std::move(deflated), ok);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++) {
    workers.emplace_back(work);
  }
  uint32_t adler = 1;
  bool ok = true;
  for (int band = 0; band < bands && ok; band++) {
    DEFLATED_BAND deflated;
    if (!queue.await(band, deflated)) {
      reason = "out of memory compressing the PNG";
      ok = false;
      continue;
    }
    // one IDAT chunk a band, the stream's header in the first, its checksum in the last
    std::vector<uint8_t>& bytes = deflated.bytes;
    if (band == 0) {
      bytes.insert(bytes.begin(), kZlibFastHeader, kZlibFastHeader + sizeof(kZlibFastHeader));
    }
    adler = combineAdler(adler, deflated.adler, deflated.size);
    if (band == bands - 1) {
      uint8_t trailer[4];
      zlibTrailer(adler, trailer);
      bytes.insert(bytes.end(), trailer, trailer + sizeof(trailer));
    }
    // a chunk holds less than 2^31 bytes: a band of rows wider than that is split
    for (size_t from = 0; from < bytes.size() && ok; from += kChunkBytes) {
      const size_t size = std::min(kChunkBytes, bytes.size() - from);
      if (!writePngChunk(file, "IDAT", bytes.data() + from, size)) {
        reason = "write error";
        queue.fail();
        ok = false;
      }
    }
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (!ok) {
    return false;
  }
  if (!writePngChunk(file, "IEND", nullptr, 0) || std::ferror(file) != 0) {
    reason = "write error";
    return false;
  }
  return true;
}

bool writeGreyPng(FILE* file, const FIELD_2D& field, std::string& reason) {
  const int width = field.xRes();
  const int height = field.yRes();
  return writePngStream(
      file, width, height, false,
      [&](int r, uint8_t* bytes) {
        const float* cells = field.data() + static_cast<long long>(height - 1 - r) * width;
        for (int x = 0; x < width; x++) {
          bytes[x] = valueByte(cells[x]);
        }
      },
      reason);
}

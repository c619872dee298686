#include "ZARR_FORMAT.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "MEMORY_GUARD.h"
#include "PART_LISTING.h"
#include "ZARR_CHUNKS.h"
#include "ZARR_METADATA.h"

namespace {

// Metadata files are small; this only keeps a huge one from being read.
const long long kLongestMetadata = 1 << 20;
// How deep and how many arrays a group's listing looks at.
const int kDeepestGroup = 16;
const size_t kMostListed = 1000;

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A whole file of at most `limit` bytes into `text`: 1 when read, 0 when
// there is no such file, -1 with the reason when it cannot be read or is
// larger.
int readWholeFile(const std::string& path, long long limit, std::string& text,
                  std::string& reason) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    if (errno == ENOENT)
      return 0;
    reason = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (::fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = path + " is not a file";
    return -1;
  }
  if (status.st_size > limit) {
    reason = path + " is " + std::to_string(status.st_size) + " bytes long, more than the " +
             std::to_string(limit) + " it can be";
    return -1;
  }
  text.assign(static_cast<size_t>(status.st_size), '\0');
  if (std::fread(&text[0], 1, text.size(), file.get()) != text.size()) {
    reason = "cannot read " + path + " whole";
    return -1;
  }
  return 1;
}

std::string joined(const std::string& folder, const std::string& part) {
  return part.empty() ? folder : folder.empty() ? part : folder + "/" + part;
}

// The part with no slash at either end and no empty step: "a/b".
std::string cleanPart(const std::string& part) {
  std::string clean;
  size_t at = 0;
  while (at < part.size()) {
    const size_t slash = part.find('/', at);
    const size_t end = slash == std::string::npos ? part.size() : slash;
    if (end > at)
      clean += (clean.empty() ? "" : "/") + part.substr(at, end - at);
    at = end + 1;
  }
  return clean;
}

bool readArrayMeta(const std::string& folder, ZARR_ARRAY_META& meta, std::string& reason) {
  std::string text;
  int got = readWholeFile(folder + "/.zarray", kLongestMetadata, text, reason);
  if (got != 0)
    return got == 1 && parseZarrArray(text, meta, reason);
  got = readWholeFile(folder + "/zarr.json", kLongestMetadata, text, reason);
  if (got == 0)
    reason = "there is neither a .zarray nor a zarr.json in " + folder;
  ZARR_NODE node;
  if (got != 1 || !parseZarrJson(text, node, reason))
    return false;
  if (node.group) {
    reason = folder + " is a group, not an array";
    return false;
  }
  meta = node.meta;
  return true;
}

enum class ZARR_NODE_KIND { NONE, ARRAY, GROUP };

// What `path` holds: a v2 array (.zarray) or group (.zgroup), or a v3 node
// (zarr.json; one that cannot be read is taken for an array, whose reading
// says what is wrong).
ZARR_NODE_KIND nodeAt(const std::string& path) {
  if (exists(path + "/.zarray"))
    return ZARR_NODE_KIND::ARRAY;
  if (exists(path + "/.zgroup"))
    return ZARR_NODE_KIND::GROUP;
  std::string text, reason;
  if (readWholeFile(path + "/zarr.json", kLongestMetadata, text, reason) == 0)
    return ZARR_NODE_KIND::NONE;
  ZARR_NODE node;
  return parseZarrJson(text, node, reason) && node.group ? ZARR_NODE_KIND::GROUP
                                                         : ZARR_NODE_KIND::ARRAY;
}

// The levels a group's OME-Zarr attributes list (v2's .zattrs, v3's
// zarr.json), empty when it has none; attributes that are not JSON are left
// aside: attributes are not needed to read an array.
std::vector<std::string> multiscaleLevels(const std::string& group) {
  std::string text, reason;
  std::vector<std::string> levels;
  if (readWholeFile(group + "/.zattrs", kLongestMetadata, text, reason) == 1) {
    levels = zarrAttributeLevels(text);
  } else if (readWholeFile(group + "/zarr.json", kLongestMetadata, text, reason) == 1) {
    ZARR_NODE node;
    if (parseZarrJson(text, node, reason) && node.group)
      levels = node.levels;
  }
  std::vector<std::string> clean;
  for (const std::string& level : levels) {
    if (!cleanPart(level).empty())
      clean.push_back(cleanPart(level));
  }
  return clean;
}

// The arrays under `group` (parts relative to `root`), depth first in name
// order; an array's own folder is not looked into.
void listArrays(const std::string& root, const std::string& group, int depth,
                std::vector<PART_ENTRY>& arrays) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(joined(root, group).c_str()), ::closedir);
  if (!folder || depth > kDeepestGroup)
    return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (!name.empty() && name[0] != '.')
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (arrays.size() >= kMostListed)
      return;
    const std::string part = joined(group, name);
    const std::string path = joined(root, part);
    const ZARR_NODE_KIND kind = nodeAt(path);
    if (kind == ZARR_NODE_KIND::ARRAY) {
      PART_ENTRY entry;
      entry.name = part;
      ZARR_ARRAY_META meta;
      std::string why;
      if (readArrayMeta(path, meta, why)) {
        entry.shape = meta.shape;
        entry.type = typeName(meta.dtype);
      } else {
        entry.trouble = "unreadable";
      }
      arrays.push_back(entry);
    } else if (kind == ZARR_NODE_KIND::GROUP) {
      listArrays(root, part, depth + 1, arrays);
    }
  }
}

// The array a request names, found and its metadata read.
struct ZARR_ARRAY {
  std::string folder;  // the array's own
  std::string part;    // as FILE:PART names it ("" for the folder itself)
  ZARR_ARRAY_META meta;
  std::vector<std::string> levels;  // of the multiscale group it is level 0 of

  ZARR_FRAME frame() const { return ZARR_FRAME(meta.shape); }
};

bool findArray(const FIELD_FILE_REQUEST& request, ZARR_ARRAY& array, std::string& reason) {
  const std::string& root = request.fileName;
  std::string part = cleanPart(request.part);
  const std::string path = joined(root, part);
  const ZARR_NODE_KIND kind = nodeAt(path);
  if (kind != ZARR_NODE_KIND::ARRAY) {
    if (kind == ZARR_NODE_KIND::NONE) {
      std::vector<PART_ENTRY> arrays;
      listArrays(root, "", 0, arrays);
      reason = "it holds no array " + part + "; " +
               (arrays.empty() ? "it holds no array" : "it holds " + partListing(arrays));
      return false;
    }
    const std::vector<std::string> levels = multiscaleLevels(path);
    if (!levels.empty()) {
      for (const std::string& level : levels) array.levels.push_back(joined(part, level));
      part = array.levels[0];
    } else {
      std::vector<PART_ENTRY> arrays;
      listArrays(root, part, 0, arrays);
      size_t chosen = 0;
      if (!chooseUnnamedPart(arrays, request.fileName, chosen, reason)) {
        if (!part.empty())
          reason = part + " is a group: " + reason;
        return false;
      }
      part = arrays[chosen].name;
    }
    if (nodeAt(joined(root, part)) != ZARR_NODE_KIND::ARRAY) {
      reason = "its array " + part + " is not there";
      return false;
    }
  }
  array.part = part;
  array.folder = joined(root, part);
  std::string said;
  if (!readArrayMeta(array.folder, array.meta, said)) {
    reason = (part.empty() ? "" : "its array " + part + ": ") + said;
    return false;
  }
  return true;
}

// The checks of the array's shape and chunks that describe and read share.
bool checkArray(const ZARR_ARRAY& array, std::string& reason) {
  const ZARR_ARRAY_META& meta = array.meta;
  const std::string shape = shapeText(meta.shape);
  if (meta.shape.size() != 2 && meta.shape.size() != 3) {
    reason = "it holds a " + std::to_string(meta.shape.size()) + "-D array of shape " + shape +
             ": only a 2-D array (H, W) or a 3-D stack of frames (T, H, W) is read";
    return false;
  }
  const ZARR_FRAME frame(meta.shape);
  if (frame.width > INT32_MAX || frame.height > INT32_MAX) {
    reason = "its shape " + shape + " has more cells than a field can hold (" +
             std::to_string(INT32_MAX) + ")";
    return false;
  }
  if (frame.frames == 0) {
    reason = "its shape " + shape + " holds no frames";
    return false;
  }
  if (frame.frames > INT32_MAX) {
    reason = "its shape " + shape + " has more frames than the reader counts (" +
             std::to_string(INT32_MAX) + ")";
    return false;
  }
  const unsigned __int128 chunkBytes =
      static_cast<unsigned __int128>(meta.chunkElements()) * static_cast<unsigned>(meta.dtype.size);
  if (chunkBytes > static_cast<unsigned __int128>(INT_MAX)) {
    reason = "its chunks of " + shapeText(meta.chunks) + " " + typeName(meta.dtype) +
             " are larger than a chunk is read (2 GiB)";
    return false;
  }
  return fieldSizeFits(frame.width, frame.height, 1, -1, reason);
}

FIELD_FILE_INFO infoOf(const ZARR_ARRAY& array) {
  const ZARR_ARRAY_META& meta = array.meta;
  FIELD_FILE_INFO info =
      numpyArrayInfo(meta.dtype, meta.fortranOrder, ZARR_FRAME(meta.shape).frames);
  info.format = "Zarr v" + std::to_string(meta.version) +
                (array.part.empty() ? "" : ", array " + array.part) + " (" + meta.compressorText +
                ")";
  const bool nanFill = !meta.fill.isInteger && std::isnan(meta.fill.real);
  if (meta.fill.given && !nanFill)
    info.format += ", fill value " + meta.fill.text + " missing";
  info.order = zarrOrderText(meta);
  info.levels = array.levels;
  return info;
}

// One chunk of frame t into `cells`: read whole, decoded and put in
// place; an absent one leaves its cells missing. False with the reason.
bool readChunk(const ZARR_ARRAY& array, long long t, long long r, long long c, size_t chunkBytes,
               std::string& stored, std::vector<unsigned char>& decoded, FIELD_2D& cells,
               std::string& reason) {
  const std::string key = zarrChunkKey(array.meta, t, r, c);
  std::string why;
  const int got =
      readWholeFile(array.folder + "/" + key,
                    static_cast<long long>(zarrStoredChunkLimit(chunkBytes)), stored, why);
  if (got == 0)
    return true;  // all fill value: the cells stay missing
  if (got < 0 ||
      !decodeZarrChunk(array.meta.compressor, reinterpret_cast<const unsigned char*>(stored.data()),
                       stored.size(), chunkBytes, decoded, why)) {
    reason = "chunk " + key + ": " + why;
    return false;
  }
  placeZarrChunk(array.meta, decoded.data(), t, r, c, cells);
  return true;
}

// Frame t's cells, its chunks shared out to the cores as they come free
// (each chunk's cells are its own); of the chunks that fail, the first in
// order gives the reason.
bool readFrame(const ZARR_ARRAY& array, long long t, FIELD_2D& cells, std::string& reason) {
  const ZARR_ARRAY_META& meta = array.meta;
  const ZARR_FRAME frame(meta.shape);
  const size_t dims = meta.shape.size();
  const long long chunkHeight = meta.chunks[dims - 2];
  const long long chunkWidth = meta.chunks[dims - 1];
  const size_t chunkBytes =
      static_cast<size_t>(meta.chunkElements()) * static_cast<size_t>(meta.dtype.size);
  const long long chunkRows = (frame.height + chunkHeight - 1) / chunkHeight;
  const long long chunkColumns = (frame.width + chunkWidth - 1) / chunkWidth;
  const long long chunks = chunkRows * chunkColumns;
  // a thread holds a chunk's stored and decoded bytes
  const long long perThread = 2 * static_cast<long long>(chunkBytes) + 65536;
  const MEMORY_GUARD memory;
  if (!memory.fits(perThread)) {
    reason = "its chunks of " + shapeText(meta.chunks) + " " + typeName(meta.dtype) +
             " take more memory to decode than is free";
    return false;
  }
  long long threads =
      std::min<long long>(std::max(1u, std::thread::hardware_concurrency()), chunks);
  while (threads > 1 && !memory.fits(threads * perThread)) threads /= 2;
  std::atomic<long long> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  long long firstFailed = chunks;  // under the lock, with its reason
  const auto work = [&]() {
    std::string stored;
    std::vector<unsigned char> decoded;
    for (long long k = next++; k < chunks && !failed; k = next++) {
      std::string why;
      if (!readChunk(array, t, k / chunkColumns, k % chunkColumns, chunkBytes, stored, decoded,
                     cells, why)) {
        std::lock_guard<std::mutex> hold(lock);
        failed = true;
        if (k < firstFailed) {
          firstFailed = k;
          reason = why;
        }
      }
    }
  };
  std::vector<std::thread> workers;
  for (long long w = 1; w < threads; w++) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return !failed;
}

class ZARR_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a Zarr array"; }
  bool identifies(const unsigned char*, size_t) const override { return false; }
  bool identifiesFolder(const std::string& folder) const override {
    return isFolder(folder) && nodeAt(folder) != ZARR_NODE_KIND::NONE;
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    ZARR_ARRAY array;
    if (!findArray(request, array, reason) || !checkArray(array, reason))
      return false;
    const ZARR_FRAME frame = array.frame();
    if (request.frame < 0 || request.frame >= frame.frames) {
      reason = "it holds " + std::to_string(frame.frames) +
               (frame.frames == 1 ? " frame" : " frames") + ", and frame " +
               std::to_string(request.frame) + " is not one of them (frames count from 0)";
      return false;
    }
    if (!checkFieldSize(frame.width, frame.height, request.bytesPerCell, reason))
      return false;
    FIELD_2D cells(static_cast<int>(frame.width), static_cast<int>(frame.height));
    std::fill(cells.data(), cells.data() + cells.totalCells(),
              std::numeric_limits<float>::quiet_NaN());
    if (!readFrame(array, request.frame, cells, reason)) {
      if (!array.part.empty())
        reason = "its array " + array.part + ", " + reason;
      return false;
    }
    out.cells = std::move(cells);
    out.info = infoOf(array);
    return true;
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    ZARR_ARRAY array;
    if (!findArray(request, array, reason) || !checkArray(array, reason))
      return false;
    layout.width = static_cast<int>(array.frame().width);
    layout.height = static_cast<int>(array.frame().height);
    layout.info = infoOf(array);
    return true;
  }
};

}  // namespace

const FIELD_FORMAT& zarrFormat() {
  static const ZARR_FORMAT format;
  return format;
}

// The HDF5 reader over libhdf5's C API: the file's datasets found with
// H5Literate, group by group, the chosen frame read with H5Dread band by
// band, every identifier closed by its own handle, and HDF5's error stack
// turned into the reason instead of being printed. libhdf5 crashes and
// allocates without bound on some broken files, so all of it runs in a
// forked child (FORKED_READER.h) that sends the frame back.
#include "HDF5_FORMAT.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <hdf5.h>

#include "FORKED_READER.h"
#include "HDF5_SCALES.h"
#include "NETCDF_FORMAT.h"

// The serial build of libhdf5 is not thread-safe: the reader forks while it
// holds this lock, so no thread of the process is inside libhdf5 then.
std::mutex& hdf5LibraryLock() {
  static std::mutex lock;
  return lock;
}

namespace {

std::mutex& hdf5Lock() {
  return hdf5LibraryLock();
}

// One HDF5 identifier, closed by its own close function.
class H5_HANDLE {
 public:
  H5_HANDLE(hid_t id, herr_t (*close)(hid_t)) : _id(id), _close(close) {}
  H5_HANDLE(const H5_HANDLE&) = delete;
  H5_HANDLE& operator=(const H5_HANDLE&) = delete;
  ~H5_HANDLE() {
    if (_id >= 0) {
      _close(_id);
    }
  }
  hid_t id() const { return _id; }
  bool valid() const { return _id >= 0; }

 private:
  hid_t _id;
  herr_t (*_close)(hid_t);
};

herr_t collectMessage(unsigned, const H5E_error2_t* error, void* data) {
  auto* messages = static_cast<std::vector<std::string>*>(data);
  if (error->desc != nullptr && error->desc[0] != '\0') {
    messages->push_back(error->desc);
  }
  return 0;
}

// HDF5's own words for what just failed: the outermost message and the
// innermost, which names the cause; the stack is emptied.
std::string hdf5Error() {
  std::vector<std::string> messages;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, collectMessage, &messages);
  H5Eclear2(H5E_DEFAULT);
  if (messages.empty()) {
    return "HDF5 gave no reason";
  }
  std::string text = "HDF5: " + messages.front();
  if (messages.size() > 1 && messages.back() != messages.front()) {
    text += ": " + messages.back();
  }
  return text;
}

// What the messages say of a dataset: its path, shape and whether it holds
// numbers.
struct DATASET_ENTRY {
  std::string path;
  std::vector<hsize_t> dims;
  bool numeric = false;
};

std::string shapeText(const std::vector<hsize_t>& dims) {
  if (dims.empty()) {
    return "scalar";
  }
  std::string text;
  for (size_t i = 0; i < dims.size(); i++) {
    text += (i > 0 ? " x " : "") + std::to_string(dims[i]);
  }
  return text;
}

bool isNumeric(hid_t dataset) {
  H5_HANDLE type(H5Dget_type(dataset), H5Tclose);
  if (!type.valid()) {
    return false;
  }
  const H5T_class_t kind = H5Tget_class(type.id());
  return kind == H5T_INTEGER || kind == H5T_FLOAT;
}

bool shapeOf(hid_t dataset, std::vector<hsize_t>& dims) {
  H5_HANDLE space(H5Dget_space(dataset), H5Sclose);
  if (!space.valid()) {
    return false;
  }
  const int rank = H5Sget_simple_extent_ndims(space.id());
  if (rank < 0 || rank > H5S_MAX_RANK) {
    return false;
  }
  dims.assign(static_cast<size_t>(rank), 0);
  return rank == 0 || H5Sget_simple_extent_dims(space.id(), dims.data(), nullptr) == rank;
}

// A file with more datasets than this is listed in part.
const size_t kLargestListing = 10000;
// The walk of a file's groups goes no deeper and follows no more links than
// this: a broken or hostile file may nest groups without end.
const int kDeepestGroup = 32;
const size_t kMostLinks = 100000;

// What the walk of a file's groups has found so far.
struct GROUP_WALK {
  std::vector<DATASET_ENTRY> datasets;
  std::set<haddr_t> groupsSeen;  // by address: a hard link may lead back up
  size_t links = 0;
  bool netcdfMarks = false;  // a dataset bears netCDF-4's marks
};

// One group being walked: where it is and how deep.
struct GROUP_PLACE {
  GROUP_WALK* walk;
  std::string path;  // "" for the root group
  int depth;
};

bool firstVisit(hid_t group, GROUP_WALK& walk) {
  H5O_info_t info;
  return H5Oget_info2(group, &info, H5O_INFO_BASIC) >= 0 &&
         walk.groupsSeen.insert(info.addr).second;
}

void walkGroup(hid_t group, const GROUP_PLACE& place);

// netCDF-4 writes its dimensions as HDF5 dimension scales, attached to the
// variables' datasets, and may add its own ids to them.
bool hasNetcdfMarks(hid_t dataset) {
  for (const char* name :
       {"DIMENSION_LIST", "REFERENCE_LIST", "_Netcdf4Dimid", "_Netcdf4Coordinates"}) {
    if (H5Aexists(dataset, name) > 0) {
      return true;
    }
  }
  return false;
}

herr_t visitLink(hid_t group, const char* name, const H5L_info_t* link, void* data) {
  const GROUP_PLACE& place = *static_cast<const GROUP_PLACE*>(data);
  GROUP_WALK& walk = *place.walk;
  if (++walk.links > kMostLinks) {
    return 1;
  }
  // Soft and external links are not followed: an external link would open
  // another file, and the object a soft link names is met at its own place.
  if (link->type != H5L_TYPE_HARD) {
    return 0;
  }
  H5_HANDLE object(H5Oopen(group, name, H5P_DEFAULT), H5Oclose);
  if (!object.valid()) {
    return 0;
  }
  const std::string path = place.path + "/" + name;
  const H5I_type_t kind = H5Iget_type(object.id());
  if (kind == H5I_GROUP && place.depth < kDeepestGroup && firstVisit(object.id(), walk)) {
    walkGroup(object.id(), GROUP_PLACE{&walk, path, place.depth + 1});
  } else if (kind == H5I_DATASET) {
    walk.netcdfMarks = walk.netcdfMarks || hasNetcdfMarks(object.id());
    DATASET_ENTRY entry;
    entry.path = path;
    if (shapeOf(object.id(), entry.dims)) {
      entry.numeric = isNumeric(object.id());
      walk.datasets.push_back(entry);
    }
  }
  return walk.datasets.size() < kLargestListing && walk.links <= kMostLinks ? 0 : 1;
}

void walkGroup(hid_t group, const GROUP_PLACE& place) {
  hsize_t next = 0;
  H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &next, visitLink, const_cast<GROUP_PLACE*>(&place));
}

// The walk of every group of the file: the datasets they lead to, each
// group's in the order of their names.
GROUP_WALK walkFile(hid_t file) {
  GROUP_WALK walk;
  H5_HANDLE root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
  if (root.valid() && firstVisit(root.id(), walk)) {
    walkGroup(root.id(), GROUP_PLACE{&walk, "", 0});
  }
  H5Eclear2(H5E_DEFAULT);
  return walk;
}

std::vector<DATASET_ENTRY> datasetsOf(hid_t file) {
  return walkFile(file).datasets;
}

// A dataset that holds frames: a field (H, W) or a stack (T, H, W).
bool holdsFrames(const DATASET_ENTRY& entry) {
  return entry.numeric && (entry.dims.size() == 2 || entry.dims.size() == 3);
}

// "/a (5 x 3), /b/c (2 x 4 x 4)", cut after a few dozen.
std::string listing(const std::vector<DATASET_ENTRY>& datasets, bool withShapes) {
  const size_t shown = 40;
  std::string text;
  for (size_t i = 0; i < datasets.size() && i < shown; i++) {
    text += (i > 0 ? ", " : "") + datasets[i].path;
    if (withShapes) {
      text +=
          " (" + shapeText(datasets[i].dims) + (datasets[i].numeric ? "" : ", not numbers") + ")";
    }
  }
  if (datasets.size() > shown) {
    text += " and " + std::to_string(datasets.size() - shown) + " more";
  }
  return text;
}

std::string holdings(const std::vector<DATASET_ENTRY>& datasets) {
  return datasets.empty() ? "the file holds no dataset"
                          : "the file holds " + listing(datasets, true);
}

// Refuses what is neither a 2-D dataset nor a 3-D stack of them, in words
// that say what it is.
bool isFrameShape(const std::string& path, const std::vector<hsize_t>& dims, std::string& reason) {
  const size_t rank = dims.size();
  if (rank == 2 || rank == 3) {
    return true;
  }
  const std::string wanted = "not a 2-D dataset (H, W) or a 3-D stack (T, H, W)";
  if (rank == 0) {
    reason = path + " is a scalar, " + wanted;
  } else if (rank == 1) {
    reason = path + " is a 1-D dataset of " + std::to_string(dims[0]) + " values, " + wanted;
  } else {
    reason =
        path + " is a " + std::to_string(rank) + "-D dataset of " + shapeText(dims) + ", " + wanted;
  }
  return false;
}

// The dataset the request names, or the file's one 2-D or 3-D dataset.
bool chooseDataset(hid_t file, const FIELD_FILE_REQUEST& request, std::string& path,
                   std::string& reason) {
  if (!request.part.empty()) {
    path = request.part[0] == '/' ? request.part : "/" + request.part;
    H5_HANDLE object(H5Oopen(file, path.c_str(), H5P_DEFAULT), H5Oclose);
    if (object.valid() && H5Iget_type(object.id()) == H5I_DATASET) {
      return true;
    }
    H5Eclear2(H5E_DEFAULT);
    const bool group = object.valid() && H5Iget_type(object.id()) == H5I_GROUP;
    reason = (group ? path + " is a group, not a dataset; " : "it has no dataset " + path + "; ") +
             holdings(datasetsOf(file));
    return false;
  }
  const std::vector<DATASET_ENTRY> datasets = datasetsOf(file);
  std::vector<DATASET_ENTRY> candidates;
  std::copy_if(datasets.begin(), datasets.end(), std::back_inserter(candidates), holdsFrames);
  if (candidates.size() == 1) {
    path = candidates[0].path;
    return true;
  }
  if (candidates.empty() && datasets.size() == 1 && datasets[0].numeric) {
    // the one dataset the file holds says what it is
    isFrameShape(datasets[0].path, datasets[0].dims, reason);
  } else if (candidates.empty()) {
    reason = "it holds no 2-D or 3-D dataset of numbers (" + holdings(datasets) + ")";
  } else {
    reason = "the file holds several 2-D or 3-D datasets: " + listing(candidates, true) +
             "; name one as " + request.fileName + ":" + candidates[0].path;
  }
  return false;
}

std::string orderName(H5T_order_t order) {
  switch (order) {
    case H5T_ORDER_LE:
      return "little-endian";
    case H5T_ORDER_BE:
      return "big-endian";
    case H5T_ORDER_VAX:
      return "VAX order";
    default:
      return "";
  }
}

// "int16", "uint8", "float32", ...; false for what is not a number.
bool typeName(hid_t type, std::string& name, std::string& byteOrder) {
  const H5T_class_t kind = H5Tget_class(type);
  const size_t bits = 8 * H5Tget_size(type);
  if (kind == H5T_INTEGER) {
    name = (H5Tget_sign(type) == H5T_SGN_NONE ? "uint" : "int") + std::to_string(bits);
  } else if (kind == H5T_FLOAT) {
    name = "float" + std::to_string(bits);
  } else {
    name = kind == H5T_STRING     ? "strings"
           : kind == H5T_COMPOUND ? "compound values"
           : kind == H5T_ENUM     ? "enumerated values"
                                  : "values that are not numbers";
    return false;
  }
  byteOrder = bits > 8 ? orderName(H5Tget_order(type)) : "";
  return true;
}

// The bit layout a number type gives must lie inside its bytes: libhdf5's
// conversion copies bits where the layout says, and a broken file's layout
// would send it past the value.
bool layoutSound(hid_t type, std::string& problem) {
  const size_t bits = 8 * H5Tget_size(type);
  const size_t precision = H5Tget_precision(type);
  const int offset = H5Tget_offset(type);
  if (bits == 0 || bits > 128 || precision == 0 || offset < 0 ||
      static_cast<size_t>(offset) + precision > bits) {
    problem = std::to_string(precision) + " bits at bit " + std::to_string(offset) + " of " +
              std::to_string(bits);
    return false;
  }
  if (H5Tget_class(type) != H5T_FLOAT) {
    return true;
  }
  size_t signPosition = 0;
  size_t exponentPosition = 0;
  size_t exponentSize = 0;
  size_t mantissaPosition = 0;
  size_t mantissaSize = 0;
  if (H5Tget_fields(type, &signPosition, &exponentPosition, &exponentSize, &mantissaPosition,
                    &mantissaSize) < 0 ||
      signPosition >= precision || exponentSize == 0 || exponentSize > 64 ||
      exponentPosition + exponentSize > precision || mantissaSize > 127 ||
      mantissaPosition + mantissaSize > precision) {
    problem = "a float of sign bit " + std::to_string(signPosition) + ", exponent " +
              std::to_string(exponentSize) + " bits at " + std::to_string(exponentPosition) +
              ", mantissa " + std::to_string(mantissaSize) + " bits at " +
              std::to_string(mantissaPosition) + " in " + std::to_string(precision) + " bits";
    return false;
  }
  return true;
}

// The native C type of the same kind as a file's number type, by its
// memory type: a read into it only swaps bytes, which libhdf5 does fast,
// where its conversion of other byte orders straight to float goes bit by
// bit.
enum class NATIVE_KIND { INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64, FLOAT, DOUBLE };

bool nativeKindOf(hid_t memoryType, NATIVE_KIND& kind) {
  const std::pair<hid_t, NATIVE_KIND> kinds[] = {
      {H5T_NATIVE_INT8, NATIVE_KIND::INT8},   {H5T_NATIVE_UINT8, NATIVE_KIND::UINT8},
      {H5T_NATIVE_INT16, NATIVE_KIND::INT16}, {H5T_NATIVE_UINT16, NATIVE_KIND::UINT16},
      {H5T_NATIVE_INT32, NATIVE_KIND::INT32}, {H5T_NATIVE_UINT32, NATIVE_KIND::UINT32},
      {H5T_NATIVE_INT64, NATIVE_KIND::INT64}, {H5T_NATIVE_UINT64, NATIVE_KIND::UINT64},
      {H5T_NATIVE_FLOAT, NATIVE_KIND::FLOAT}, {H5T_NATIVE_DOUBLE, NATIVE_KIND::DOUBLE},
  };
  for (const auto& candidate : kinds) {
    if (H5Tequal(memoryType, candidate.first) > 0) {
      kind = candidate.second;
      return true;
    }
  }
  return false;
}

template <typename VALUE>
void toFloats(const unsigned char* values, size_t count, float* out) {
  for (size_t i = 0; i < count; i++) {
    VALUE value;
    std::memcpy(&value, values + i * sizeof(VALUE), sizeof(VALUE));
    out[i] = static_cast<float>(value);
  }
}

void nativeToFloats(NATIVE_KIND kind, const unsigned char* values, size_t count, float* out) {
  switch (kind) {
    case NATIVE_KIND::INT8:
      return toFloats<int8_t>(values, count, out);
    case NATIVE_KIND::UINT8:
      return toFloats<uint8_t>(values, count, out);
    case NATIVE_KIND::INT16:
      return toFloats<int16_t>(values, count, out);
    case NATIVE_KIND::UINT16:
      return toFloats<uint16_t>(values, count, out);
    case NATIVE_KIND::INT32:
      return toFloats<int32_t>(values, count, out);
    case NATIVE_KIND::UINT32:
      return toFloats<uint32_t>(values, count, out);
    case NATIVE_KIND::INT64:
      return toFloats<int64_t>(values, count, out);
    case NATIVE_KIND::UINT64:
      return toFloats<uint64_t>(values, count, out);
    case NATIVE_KIND::FLOAT:
      return toFloats<float>(values, count, out);
    case NATIVE_KIND::DOUBLE:
      return toFloats<double>(values, count, out);
  }
}

// Rows read at a time: whole rows of chunks, so that each chunk is
// decompressed once, about 1 MB of values: a band goes to the parent
// through a pipe of 1 MB while the next is read.
hsize_t bandRows(hid_t dataset, int rank, hsize_t width, hsize_t height, size_t valueBytes) {
  const hsize_t target = std::max<hsize_t>(1, (hsize_t(1) << 20) / (width * valueBytes));
  hsize_t chunkRows = 1;
  H5_HANDLE creation(H5Dget_create_plist(dataset), H5Pclose);
  hsize_t chunk[3] = {0, 0, 0};
  if (creation.valid() && H5Pget_layout(creation.id()) == H5D_CHUNKED &&
      H5Pget_chunk(creation.id(), rank, chunk) == rank && chunk[rank - 2] > 0) {
    chunkRows = chunk[rank - 2];
  }
  const hsize_t rows = std::max<hsize_t>(1, target / chunkRows) * chunkRows;
  return std::min(rows, height);
}

// The frame `frame` of the dataset (the whole of a 2-D one), sent band by
// band, dataset row r as the field's row H-1-r (the dataset's first row is
// the top of the picture). Standard number types are read in their native
// type and turned into floats here; any other layout libhdf5 converts to
// float itself.
bool sendFrame(hid_t dataset, hid_t fileType, const std::vector<hsize_t>& dims, hsize_t frame,
               FORKED_CHANNEL& channel, std::string& reason) {
  const int rank = static_cast<int>(dims.size());
  const hsize_t height = dims[rank - 2];
  const hsize_t width = dims[rank - 1];
  H5_HANDLE nativeType(H5Tget_native_type(fileType, H5T_DIR_ASCEND), H5Tclose);
  NATIVE_KIND kind = NATIVE_KIND::FLOAT;
  const bool native = nativeType.valid() && nativeKindOf(nativeType.id(), kind) &&
                      H5Tget_precision(fileType) == 8 * H5Tget_size(fileType);
  H5Eclear2(H5E_DEFAULT);
  if (!native) {
    kind = NATIVE_KIND::FLOAT;
  }
  const hid_t memoryType = native ? nativeType.id() : H5T_NATIVE_FLOAT;
  const size_t valueBytes = H5Tget_size(memoryType);
  const hsize_t rows = bandRows(dataset, rank, width, height, valueBytes);
  std::vector<unsigned char> band(static_cast<size_t>(rows * width) * valueBytes);
  H5_HANDLE fileSpace(H5Dget_space(dataset), H5Sclose);
  if (!fileSpace.valid()) {
    reason = hdf5Error();
    return false;
  }
  for (hsize_t first = 0; first < height; first += rows) {
    const hsize_t count = std::min(rows, height - first);
    const hsize_t memoryCount[2] = {count, width};
    // the frame's rows: (frame, first.., 0..) of a stack, (first.., 0..) of a field
    const hsize_t start[3] = {frame, first, 0};
    const hsize_t slab[3] = {1, count, width};
    const int skip = rank == 3 ? 0 : 1;
    H5_HANDLE memorySpace(H5Screate_simple(2, memoryCount, nullptr), H5Sclose);
    if (!memorySpace.valid() ||
        H5Sselect_hyperslab(fileSpace.id(), H5S_SELECT_SET, start + skip, nullptr, slab + skip,
                            nullptr) < 0 ||
        H5Dread(dataset, memoryType, memorySpace.id(), fileSpace.id(), H5P_DEFAULT, band.data()) <
            0) {
      reason = hdf5Error();
      return false;
    }
    float* cells = channel.rowBuffer(static_cast<size_t>(count * width));
    if (cells == nullptr) {
      reason = "out of memory for a band of " + std::to_string(count) + " rows";
      return false;
    }
    for (hsize_t r = 0; r < count; r++) {
      nativeToFloats(kind, band.data() + static_cast<size_t>(r * width) * valueBytes,
                     static_cast<size_t>(width), cells + (count - 1 - r) * width);
    }
    if (!channel.sendRows(static_cast<int>(height - first - count), static_cast<int>(count),
                          static_cast<int>(width))) {
      reason = "the reading process was left";
      return false;
    }
  }
  return true;
}

// The values a dataset keeps in the file itself (compact and contiguous
// layouts) must all be there: libhdf5 copies a compact dataset's values
// from the size its shape gives, whatever its storage holds.
bool storageFits(hid_t dataset, hid_t type, const std::string& path,
                 const std::vector<hsize_t>& dims, long long fileLength, std::string& reason) {
  H5_HANDLE creation(H5Dget_create_plist(dataset), H5Pclose);
  if (!creation.valid()) {
    reason = "cannot read how " + path + " is stored (" + hdf5Error() + ")";
    return false;
  }
  const H5D_layout_t layout = H5Pget_layout(creation.id());
  if (layout != H5D_COMPACT && layout != H5D_CONTIGUOUS) {
    return true;  // chunks are read and checked one by one
  }
  unsigned __int128 needed = H5Tget_size(type);
  for (hsize_t length : dims) {
    // below 2^62 x 2^62 x 2^62 x 16, so no overflow of 128 bits
    needed *= std::min<hsize_t>(length, static_cast<hsize_t>(1) << 62);
  }
  const hsize_t stored = H5Dget_storage_size(dataset);
  const haddr_t offset = layout == H5D_CONTIGUOUS ? H5Dget_offset(dataset) : HADDR_UNDEF;
  H5Eclear2(H5E_DEFAULT);
  // a contiguous dataset never written has no storage and reads as its fill value
  const bool unwritten = layout == H5D_CONTIGUOUS && stored == 0 && offset == HADDR_UNDEF;
  const bool short_ = !unwritten && stored < needed;
  const bool pastEnd =
      offset != HADDR_UNDEF && fileLength >= 0 &&
      static_cast<unsigned __int128>(offset) + needed > static_cast<unsigned __int128>(fileLength);
  if (short_ || pastEnd) {
    const std::string bytes = needed < (static_cast<unsigned __int128>(1) << 63)
                                  ? std::to_string(static_cast<unsigned long long>(needed))
                                  : std::string("more than 2^63");
    reason = path + " (" + shapeText(dims) + ") needs " + bytes + " bytes of values, but " +
             (short_ ? "the file keeps " + std::to_string(stored) + " for it"
                     : "they would end past the file's " + std::to_string(fileLength) + " bytes");
    return false;
  }
  return true;
}

// The child's work on the chosen dataset: its layout sent, then (with
// `withCells`) the request's frame. False with the reason, which the
// caller sends.
bool sendDataset(hid_t file, const FIELD_FILE_REQUEST& request, const std::string& path,
                 bool withCells, FORKED_CHANNEL& channel, std::string& reason) {
  H5_HANDLE dataset(H5Dopen2(file, path.c_str(), H5P_DEFAULT), H5Dclose);
  if (!dataset.valid()) {
    reason = "cannot open the dataset " + path + " (" + hdf5Error() + ")";
    return false;
  }
  H5_HANDLE type(H5Dget_type(dataset.id()), H5Tclose);
  std::string name;
  std::string byteOrder;
  if (!type.valid()) {
    reason = "cannot read the type of " + path + " (" + hdf5Error() + ")";
    return false;
  }
  if (!typeName(type.id(), name, byteOrder)) {
    reason = path + " holds " + name + ", not numbers";
    return false;
  }
  std::string problem;
  if (!layoutSound(type.id(), problem)) {
    H5Eclear2(H5E_DEFAULT);
    reason = path + " holds " + name + " of a broken layout (" + problem + ")";
    return false;
  }
  std::vector<hsize_t> dims;
  if (!shapeOf(dataset.id(), dims)) {
    reason = "cannot read the shape of " + path + " (" + hdf5Error() + ")";
    return false;
  }
  if (!isFrameShape(path, dims, reason)) {
    return false;
  }
  const size_t rank = dims.size();
  const hsize_t largest = static_cast<hsize_t>(1) << 62;
  const long long height = static_cast<long long>(std::min(dims[rank - 2], largest));
  const long long width = static_cast<long long>(std::min(dims[rank - 1], largest));
  const long long frames = rank == 3 ? static_cast<long long>(std::min(dims[0], largest)) : 1;
  if (frames > INT32_MAX) {
    reason = path + " is a stack of " + std::to_string(frames) +
             " frames, more than the reader can count";
    return false;
  }
  // the band buffers are allocated here, the frame by the parent, which checks again
  if ((withCells && !checkFieldSize(width, height, request.bytesPerCell, reason)) ||
      (!withCells && !fieldSizeFits(width, height, 1, -1, reason)) ||
      !storageFits(dataset.id(), type.id(), path, dims, request.length, reason)) {
    return false;
  }
  if (withCells && (request.frame < 0 || request.frame >= frames)) {
    reason = frameOutsideReason(frames, request.frame);
    return false;
  }
  FORKED_LAYOUT layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.frames = static_cast<int>(frames);
  layout.info.format = "HDF5";
  layout.info.type = name + (byteOrder.empty() ? "" : " (" + byteOrder + ")") + ", dataset " + path;
  layout.info.byteOrder = byteOrder;
  layout.info.order = "C order";
  layout.info.scaling = "none";
  layout.info.orientation = "first row at the top";
  layout.info.geometry =
      hdf5ScaleGeometry(dataset.id(), static_cast<int>(rank), dims[rank - 1], dims[rank - 2]);
  if (!channel.sendLayout(layout)) {
    reason = "the reading process was left";
    return false;
  }
  if (withCells && !sendFrame(dataset.id(), type.id(), dims, static_cast<hsize_t>(request.frame),
                              channel, reason)) {
    reason = "cannot read the values of " + path + " (" + reason + ")";
    return false;
  }
  return true;
}

// The file opened for reading, closing whatever a failure left open in it
// when it closes; negative when it cannot be.
hid_t openReadOnly(const std::string& fileName, std::string& reason) {
  H5_HANDLE access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (!access.valid() || H5Pset_fclose_degree(access.id(), H5F_CLOSE_STRONG) < 0) {
    reason = "cannot start HDF5 (" + hdf5Error() + ")";
    return -1;
  }
  const hid_t file = H5Fopen(fileName.c_str(), H5F_ACC_RDONLY, access.id());
  if (file < 0) {
    reason = "a broken HDF5 file (" + hdf5Error() + ")";
  }
  return file;
}

// Whether the open file is netCDF-4: the root's _NCProperties (written by
// netCDF 4.4.1 on, and by h5netcdf), or netCDF's marks on a dataset. If so,
// `unsound` gets the reasons the values of its datasets of numbers cannot
// be read where they cannot, found by the checks this reader makes.
bool isNetcdf4(hid_t file, long long fileLength, std::map<std::string, std::string>& unsound) {
  const bool properties = H5Aexists_by_name(file, "/", "_NCProperties", H5P_DEFAULT) > 0;
  const GROUP_WALK walk = walkFile(file);
  if (!properties && !walk.netcdfMarks) {
    return false;
  }
  for (const DATASET_ENTRY& entry : walk.datasets) {
    if (!entry.numeric) {
      continue;
    }
    H5_HANDLE dataset(H5Dopen2(file, entry.path.c_str(), H5P_DEFAULT), H5Dclose);
    H5_HANDLE type(dataset.valid() ? H5Dget_type(dataset.id()) : -1, H5Tclose);
    std::string name;
    std::string byteOrder;
    std::string problem;
    if (!type.valid() || !typeName(type.id(), name, byteOrder)) {
      continue;
    }
    if (!layoutSound(type.id(), problem)) {
      unsound[entry.path] = entry.path + " holds " + name + " of a broken layout (" + problem + ")";
    } else if (!storageFits(dataset.id(), type.id(), entry.path, entry.dims, fileLength, problem)) {
      unsound[entry.path] = problem;
    }
  }
  H5Eclear2(H5E_DEFAULT);
  return true;
}

// In the child: a netCDF-4 file handed to the netCDF reader, any other (or
// one libnetcdf cannot open) read here: the dataset chosen and sent.
void hdf5Child(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel) {
  // Failures are told in the reason, not printed on standard error.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  std::string reason;
  std::map<std::string, std::string> unsound;
  bool netcdf = false;
  {
    H5_HANDLE file(openReadOnly(request.fileName, reason), H5Fclose);
    netcdf = file.valid() && isNetcdf4(file.id(), request.length, unsound);
  }
  if (netcdf) {
    const NETCDF_STORAGE_CHECK sound = [&unsound](const std::string& path, std::string& why) {
      const auto found = unsound.find(path);
      if (found != unsound.end()) {
        why = found->second;
      }
      return found == unsound.end();
    };
    std::string openFailure;
    if (sendNetcdfField(request, withCells, channel, sound, openFailure)) {
      return;
    }
    H5Eclear2(H5E_DEFAULT);
  }
  bool ok = false;
  {
    H5_HANDLE file(openReadOnly(request.fileName, reason), H5Fclose);
    std::string path;
    ok = file.valid() && chooseDataset(file.id(), request, path, reason) &&
         sendDataset(file.id(), request, path, withCells, channel, reason);
  }
  if (ok) {
    channel.sendEnd();
  } else {
    channel.sendRefusal(reason);
  }
}

const unsigned char kHdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

class HDF5_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "an HDF5 file"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return length >= sizeof(kHdf5Signature) &&
           std::memcmp(head, kHdf5Signature, sizeof(kHdf5Signature)) == 0;
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    return readForked(hdf5Lock(), "HDF5", hdf5Child, request, out, reason);
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& out,
                std::string& reason) const override {
    return describeForked(hdf5Lock(), "HDF5", hdf5Child, request, out, reason);
  }
};

}  // namespace

const FIELD_FORMAT& hdf5Format() {
  static const HDF5_FORMAT format;
  return format;
}

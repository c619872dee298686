// The netCDF reader over libnetcdf's C API: the variable chosen from the
// catalogue (NETCDF_VARIABLES.h), its shape turned into frames of a field,
// every size checked, the values' extent checked against the file (by the
// classic header's walk, or by the HDF5 reader's checks of a netCDF-4
// file's datasets), then the frame read with nc_get_vara band by band and
// decoded (CF_DECODING.h). All of it runs in a forked child.
#include "NETCDF_FORMAT.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "CF_DECODING.h"
#include "NETCDF4_CHUNKS.h"
#include "NETCDF_CLASSIC_HEADER.h"
#include "NETCDF_VARIABLES.h"

namespace {

// libnetcdf as Debian builds it is not thread-safe: the reader forks while
// it holds this lock, as the HDF5 reader does.
std::mutex& netcdfLock() {
  static std::mutex lock;
  return lock;
}

// An open netCDF file, closed when it goes.
class NC_FILE {
 public:
  NC_FILE() = default;
  NC_FILE(const NC_FILE&) = delete;
  NC_FILE& operator=(const NC_FILE&) = delete;
  ~NC_FILE() {
    if (id >= 0) {
      nc_close(id);
    }
  }
  int id = -1;
};

std::string formatName(int format) {
  switch (format) {
    case NC_FORMAT_CLASSIC:
      return "netCDF classic";
    case NC_FORMAT_64BIT_OFFSET:
      return "netCDF 64-bit offset";
    case NC_FORMAT_CDF5:
      return "netCDF CDF-5";
    case NC_FORMAT_NETCDF4:
      return "netCDF-4";
    case NC_FORMAT_NETCDF4_CLASSIC:
      return "netCDF-4 classic model";
    default:
      return "netCDF";
  }
}

bool isClassic(int format) {
  return format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET ||
         format == NC_FORMAT_CDF5;
}

// How a variable's dimensions make frames of a field.
struct FRAME_PLAN {
  int frameAxis = -1;  // the dimension of the frames, -1 for one field
  int rowAxis = 0;
  int columnAxis = 1;
  long long frames = 1;
  long long height = 0;
  long long width = 0;
  std::string frameWords;  // "time (days since 2000-01-01)"
  std::string depthWords;  // the frames' axis is a depth, and why; empty otherwise
};

long long lengthOf(const NC_DIMENSION& dimension) {
  const unsigned long long largest = 1ULL << 62;
  return static_cast<long long>(std::min(dimension.length, largest));
}

bool planFrames(const NC_VARIABLE& variable, FRAME_PLAN& plan, std::string& reason) {
  const std::vector<NC_DIMENSION>& dimensions = variable.dimensions;
  const size_t rank = dimensions.size();
  const std::string wanted = "not a 2-D field (H, W) or a stack of them (T, H, W)";
  if (rank == 0) {
    reason = variable.path + " is a scalar, " + wanted;
    return false;
  }
  if (rank == 1) {
    reason = variable.path + " is a 1-D variable of " + std::to_string(dimensions[0].length) +
             " values (" + dimensions[0].name + "), " + wanted;
    return false;
  }
  std::vector<int> others;
  if (rank > 2) {
    plan.frameAxis = timeDimension(variable, plan.frameWords);
    if (plan.frameAxis < 0) {
      plan.frameAxis = 0;
      plan.frameWords = dimensions[0].name;
      plan.depthWords = depthWords(variable, 0);
    }
  }
  for (size_t k = 0; k < rank; k++) {
    if (static_cast<int>(k) != plan.frameAxis) {
      others.push_back(static_cast<int>(k));
    }
  }
  plan.rowAxis = others[others.size() - 2];
  plan.columnAxis = others[others.size() - 1];
  for (size_t i = 0; i + 2 < others.size(); i++) {
    const NC_DIMENSION& extra = dimensions[static_cast<size_t>(others[i])];
    if (extra.length != 1) {
      reason = variableText(variable) + " has " + std::to_string(rank) +
               " dimensions: besides the frames (" + dimensions[plan.frameAxis].name +
               ") and the field's two, " + extra.name + " has length " +
               std::to_string(extra.length) + ", not 1";
      return false;
    }
  }
  plan.height = lengthOf(dimensions[static_cast<size_t>(plan.rowAxis)]);
  plan.width = lengthOf(dimensions[static_cast<size_t>(plan.columnAxis)]);
  if (plan.frameAxis >= 0) {
    plan.frames = lengthOf(dimensions[static_cast<size_t>(plan.frameAxis)]);
    if (plan.frames == 0) {
      reason = variable.path + " holds no frames: its dimension " +
               dimensions[static_cast<size_t>(plan.frameAxis)].name + " has length 0";
      return false;
    }
    if (plan.frames > INT32_MAX) {
      reason = variable.path + " is a stack of " + std::to_string(plan.frames) +
               " frames, more than the reader can count";
      return false;
    }
  }
  return true;
}

bool littleEndianMachine() {
  const uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

std::string byteOrderOf(const NC_VARIABLE& variable, int format, STORED_KIND kind) {
  if (storedBytes(kind) == 1) {
    return "";
  }
  if (isClassic(format)) {
    return "big-endian";
  }
  int endian = NC_ENDIAN_NATIVE;
  if (nc_inq_var_endian(variable.group, variable.id, &endian) != NC_NOERR) {
    return "";
  }
  const bool little =
      endian == NC_ENDIAN_LITTLE || (endian == NC_ENDIAN_NATIVE && littleEndianMachine());
  return little ? "little-endian" : "big-endian";
}

// What the reader checks the chosen variable's values against: the classic
// header, or the HDF5 reader's checks of a netCDF-4 file.
struct VALUES_CHECK {
  const CLASSIC_HEADER* classic = nullptr;
  const NETCDF_STORAGE_CHECK* storage = nullptr;
};

bool valuesThere(const NC_VARIABLE& variable, const VALUES_CHECK& check, long long length,
                 std::string& reason) {
  if (check.classic != nullptr) {
    // the first dimension's length is the record count of a record variable
    const unsigned long long records =
        variable.dimensions.empty() ? 0 : variable.dimensions[0].length;
    return classicValuesInFile(*check.classic, variable.path, records, length, reason);
  }
  return check.storage == nullptr || !*check.storage ||
         (*check.storage)(variable.datasetPath, reason);
}

// Rows read at a time: about 1 MB of stored values, whole rows of chunks in
// a chunked netCDF-4 variable so that each chunk is decompressed once.
long long bandRows(const NC_VARIABLE& variable, const FRAME_PLAN& plan, size_t valueBytes) {
  const long long target =
      std::max<long long>(1, (1LL << 20) / (plan.width * static_cast<long long>(valueBytes)));
  long long chunkRows = 1;
  int storage = NC_CONTIGUOUS;
  std::vector<size_t> chunks(variable.dimensions.size(), 0);
  if (nc_inq_var_chunking(variable.group, variable.id, &storage, chunks.data()) == NC_NOERR &&
      storage == NC_CHUNKED && chunks[static_cast<size_t>(plan.rowAxis)] > 0) {
    chunkRows = static_cast<long long>(
        std::min<size_t>(chunks[static_cast<size_t>(plan.rowAxis)], 1 << 20));
  }
  const long long rows = std::max<long long>(1, target / chunkRows) * chunkRows;
  return std::min(rows, plan.height);
}

// The frame `frame`, sent band by band, the variable's row r as the field's
// row H-1-r.
bool sendFrame(const std::string& fileName, const NC_VARIABLE& variable, const FRAME_PLAN& plan,
               const CF_DECODING& decoding, STORED_KIND kind, long long frame,
               FORKED_CHANNEL& channel, std::string& reason) {
  const size_t valueBytes = storedBytes(kind);
  long long rows = bandRows(variable, plan, valueBytes);
  // a compressed 2-D netCDF-4 variable: its chunks inflated over the cores,
  // bands of enough chunks for every core (at most about 256 MB of them)
  NETCDF4_CHUNKS chunks;
  const bool direct =
      plan.frameAxis < 0 && variable.dimensions.size() == 2 && plan.rowAxis == 0 &&
      plan.columnAxis == 1 &&
      chunks.open(fileName, variable.datasetPath, plan.height, plan.width, valueBytes);
  if (direct) {
    const long long across = (plan.width + chunks.chunkColumns() - 1) / chunks.chunkColumns();
    const long long rowBytes = plan.width * static_cast<long long>(valueBytes);
    const long long wanted =
        chunks.chunkRows() *
        std::max<long long>(1, 2 * static_cast<long long>(sysconf(_SC_NPROCESSORS_ONLN)) /
                                   std::max<long long>(1, across));
    const long long most = std::max(
        chunks.chunkRows(), (256LL << 20) / rowBytes / chunks.chunkRows() * chunks.chunkRows());
    rows = std::min(plan.height, std::max(rows, std::min(wanted, most)));
  }
  std::vector<unsigned char> band;  // libnetcdf's values, when it reads them
  const size_t rank = variable.dimensions.size();
  std::vector<size_t> start(rank, 0);
  std::vector<size_t> count(rank, 1);
  if (plan.frameAxis >= 0) {
    start[static_cast<size_t>(plan.frameAxis)] = static_cast<size_t>(frame);
  }
  count[static_cast<size_t>(plan.columnAxis)] = static_cast<size_t>(plan.width);
  for (long long first = 0; first < plan.height; first += rows) {
    const long long n = std::min(rows, plan.height - first);
    start[static_cast<size_t>(plan.rowAxis)] = static_cast<size_t>(first);
    count[static_cast<size_t>(plan.rowAxis)] = static_cast<size_t>(n);
    float* cells = channel.rowBuffer(static_cast<size_t>(n * plan.width));
    if (cells == nullptr) {
      reason = "out of memory for a band of " + std::to_string(n) + " rows";
      return false;
    }
    // decoded where each chunk is inflated; a band whose chunks cannot be
    // decoded here is libnetcdf's to read, or to refuse in its own words
    const auto segment = [&](long long row, long long column, const unsigned char* values,
                             size_t cellCount) {
      decoding.decode(values, cellCount, cells + (first + n - 1 - row) * plan.width + column);
    };
    if (!direct || !chunks.readRows(first, n, segment)) {
      band.resize(static_cast<size_t>(rows * plan.width) * valueBytes);
      const int status =
          nc_get_vara(variable.group, variable.id, start.data(), count.data(), band.data());
      if (status != NC_NOERR) {
        reason = netcdfError(status);
        return false;
      }
      for (long long r = 0; r < n; r++) {
        decoding.decode(band.data() + static_cast<size_t>(r * plan.width) * valueBytes,
                        static_cast<size_t>(plan.width), cells + (n - 1 - r) * plan.width);
      }
    }
    if (!channel.sendRows(static_cast<int>(plan.height - first - n), static_cast<int>(n),
                          static_cast<int>(plan.width))) {
      reason = "the reading process was left";
      return false;
    }
  }
  return true;
}

// "int16, variable sst (sea surface temperature, K)"
std::string typeWords(STORED_KIND kind, const FIELD_FILE_INFO& info) {
  std::string about = info.longName;
  if (!info.units.empty()) {
    about += (about.empty() ? "" : ", ") + info.units;
  }
  return storedName(kind) + ", variable " + info.variable +
         (about.empty() ? "" : " (" + about + ")");
}

// The open file's chosen variable: its layout, then (with `withCells`) the
// request's frame. False with the reason.
bool sendChosen(int ncid, const FIELD_FILE_REQUEST& request, bool withCells,
                const VALUES_CHECK& check, FORKED_CHANNEL& channel, std::string& reason) {
  int format = 0;
  if (nc_inq_format(ncid, &format) != NC_NOERR) {
    format = 0;
  }
  NC_VARIABLE variable;
  if (!chooseVariable(ncid, request.part, request.fileName, variable, reason)) {
    return false;
  }
  STORED_KIND kind;
  std::string instead;
  if (!storedKindOf(variable.group, variable.type, kind, instead)) {
    reason = variable.path + " holds " + instead + ", not numbers";
    return false;
  }
  FRAME_PLAN plan;
  if (!planFrames(variable, plan, reason)) {
    return false;
  }
  // the band buffers are allocated here, the frame by the parent, which checks again
  if ((withCells && !checkFieldSize(plan.width, plan.height, request.bytesPerCell, reason)) ||
      (!withCells && !fieldSizeFits(plan.width, plan.height, 1, -1, reason)) ||
      !valuesThere(variable, check, request.length, reason)) {
    return false;
  }
  if (withCells && (request.frame < 0 || request.frame >= plan.frames)) {
    reason = frameOutsideReason(plan.frames, request.frame);
    return false;
  }
  CF_ATTRIBUTES attributes;
  CF_DECODING decoding;
  std::string why;
  if (!cfAttributesOf(variable, kind, attributes, why) || !decoding.prepare(attributes, why)) {
    reason = "cannot decode " + variable.path + ": " + why;
    return false;
  }
  FORKED_LAYOUT layout;
  layout.width = static_cast<int>(plan.width);
  layout.height = static_cast<int>(plan.height);
  layout.frames = static_cast<int>(plan.frames);
  FIELD_FILE_INFO& info = layout.info;
  info.format = formatName(format);
  info.variable = variable.path;
  info.longName = textAttribute(variable.group, variable.id, "long_name");
  info.units = textAttribute(variable.group, variable.id, "units");
  info.frameAxis = plan.frameWords;
  info.depthAxis = plan.depthWords;
  info.type = typeWords(kind, info);
  info.byteOrder = byteOrderOf(variable, format, kind);
  info.order = "C order" + (plan.frameAxis >= 0 ? ", frames along " + plan.frameWords : "");
  info.scaling = decoding.applied();
  info.orientation = "first row at the top";
  AXIS_COORDINATE columns;
  AXIS_COORDINATE rows;
  coordinateOf(variable, static_cast<size_t>(plan.columnAxis), columns);
  coordinateOf(variable, static_cast<size_t>(plan.rowAxis), rows);
  info.geometry = coordinateGeometry(columns, rows, "netCDF coordinates");
  if (!channel.sendLayout(layout)) {
    reason = "the reading process was left";
    return false;
  }
  if (withCells && !sendFrame(request.fileName, variable, plan, decoding, kind, request.frame,
                              channel, reason)) {
    reason = "cannot read the values of " + variable.path + " (" + reason + ")";
    return false;
  }
  return true;
}

bool sendField(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel,
               const VALUES_CHECK& check, std::string& openFailure) {
  NC_FILE file;
  // a name libnetcdf cannot take for a URL
  const std::string path = request.fileName[0] == '/' ? request.fileName : "./" + request.fileName;
  const int status = nc_open(path.c_str(), NC_NOWRITE, &file.id);
  if (status != NC_NOERR) {
    file.id = -1;
    openFailure = "a broken netCDF file (" + netcdfError(status) + ")";
    return false;
  }
  std::string reason;
  if (sendChosen(file.id, request, withCells, check, channel, reason)) {
    channel.sendEnd();
  } else {
    channel.sendRefusal(reason);
  }
  return true;
}

// In the child, for a classic file: its header walked, then read.
void classicChild(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel) {
  std::string reason;
  CLASSIC_HEADER header;
  FILE* file = std::fopen(request.fileName.c_str(), "rb");
  if (file == nullptr) {
    reason = std::string("cannot open it again: ") + std::strerror(errno);
  } else {
    const bool sound = readClassicHeader(file, request.length, header, reason);
    std::fclose(file);
    VALUES_CHECK check;
    check.classic = &header;
    if (sound && sendField(request, withCells, channel, check, reason)) {
      return;
    }
    // libnetcdf refuses a header whose sizes cannot be: say which
    if (sound) {
      classicValuesAllInFile(header, request.length, reason);
    }
  }
  channel.sendRefusal(reason);
}

class NETCDF_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a netCDF file"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return length >= 4 && head[0] == 'C' && head[1] == 'D' && head[2] == 'F' &&
           (head[3] == 1 || head[3] == 2 || head[3] == 5);
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    return readForked(netcdfLock(), "netCDF", classicChild, request, out, reason);
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& out,
                std::string& reason) const override {
    return describeForked(netcdfLock(), "netCDF", classicChild, request, out, reason);
  }
};

}  // namespace

bool sendNetcdfField(const FIELD_FILE_REQUEST& request, bool withCells, FORKED_CHANNEL& channel,
                     const NETCDF_STORAGE_CHECK& storageSound, std::string& openFailure) {
  VALUES_CHECK check;
  check.storage = &storageSound;
  return sendField(request, withCells, channel, check, openFailure);
}

const FIELD_FORMAT& netcdfFormat() {
  static const NETCDF_FORMAT format;
  return format;
}

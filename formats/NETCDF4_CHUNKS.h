// The chunks of a 2-D netCDF-4 variable read straight from its HDF5
// dataset and decoded over the cores, for the netCDF reader's forked child:
// libnetcdf inflates the chunks of a compressed variable one after another
// on one thread, which for a big field is most of its reading. Taken only
// for a dataset every chunk of which is stored, all through the same
// filters, deflate and shuffle alone (netCDF4-python's zlib=True), of
// little-endian values; any other is read through libnetcdf as before. The
// threads are the child's own (the field library's pool does not survive a
// fork).
#ifndef NETCDF4_CHUNKS_H
#define NETCDF4_CHUNKS_H

#include <functional>
#include <string>
#include <vector>

class NETCDF4_CHUNKS {
 public:
  NETCDF4_CHUNKS() = default;
  NETCDF4_CHUNKS(const NETCDF4_CHUNKS&) = delete;
  NETCDF4_CHUNKS& operator=(const NETCDF4_CHUNKS&) = delete;
  ~NETCDF4_CHUNKS();

  // True when the dataset `datasetPath` of `fileName`, `height` x `width`
  // values of `valueBytes` bytes, can be read here.
  bool open(const std::string& fileName, const std::string& datasetPath, long long height,
            long long width, size_t valueBytes);
  // The chunks' rows, a multiple of which bands should be.
  long long chunkRows() const { return _chunkRows; }
  long long chunkColumns() const { return _chunkColumns; }
  // The stored values of `count` cells of row `row` from column `column`,
  // handed over from several threads at once (each row segment once).
  using SEGMENT = std::function<void(long long row, long long column, const unsigned char* values,
                                     size_t count)>;
  // Rows [first, first + rows) of the stored values, segment by segment as
  // each chunk is inflated, over the cores. False when a chunk cannot be
  // read or inflated (some segments may have been handed over).
  bool readRows(long long first, long long rows, const SEGMENT& segment) const;

 private:
  struct CHUNK {
    long long address = 0;
    long long bytes = 0;
  };
  int _descriptor = -1;
  long long _height = 0, _width = 0, _chunkRows = 0, _chunkColumns = 0;
  size_t _valueBytes = 0;
  bool _shuffled = false;
  bool _deflated = false;
  std::vector<CHUNK> _chunks;  // by chunk row, then chunk column
};

#endif

// bench_data_floor netcdf FILE VARIABLE | zarr FOLDER: the floor of opening
// a chunked netCDF-4 variable or a Zarr v2 array in the explorer, for
// bench/compare: a bare loop over the same bytes that reads each chunk
// (pread), decodes it (netCDF-4: deflate after shuffle, as netCDF4-python
// writes zlib=True; Zarr: blosc) and copies its rows into place (the file's
// first row at the top), the chunks spread over the cores; then one r2c
// transform of the cells (REAL_FFT::forward, fresh buffers). Only 2-D
// little-endian float32 data of those codecs is read. Prints "read
// SECONDS", "transform SECONDS" and "cores N", one a line.
#include <blosc.h>
#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "FIELD_2D.h"
#include "REAL_FFT.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A chunk: where its bytes lie and which cells it holds.
struct CHUNK {
  std::string file;  // its own file (Zarr), else ""
  long long offset = 0, bytes = 0;
  int row = 0, column = 0;  // its first cell, row 0 the file's first
};

struct LAYOUT {
  int height = 0, width = 0, chunkHeight = 0, chunkWidth = 0;
  std::vector<CHUNK> chunks;
};

void unshuffle(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  const size_t n = in.size() / 4;
  out.resize(in.size());
  for (size_t i = 0; i < n; i++)
    for (size_t b = 0; b < 4; b++) out[i * 4 + b] = in[b * n + i];
}

bool readAll(int fd, long long offset, std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + static_cast<long long>(done)));
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Decodes every chunk into `cells` over the cores.
bool decodeChunks(const LAYOUT& layout, const std::string& path, bool zarr, FIELD_2D& cells) {
  const size_t chunkCells = static_cast<size_t>(layout.chunkHeight) * layout.chunkWidth;
  const int fd = zarr ? -1 : open(path.c_str(), O_RDONLY);
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  const auto worker = [&] {
    std::vector<unsigned char> packed, shuffled(chunkCells * 4), plain(chunkCells * 4);
    for (size_t i; ok && (i = next++) < layout.chunks.size();) {
      const CHUNK& chunk = layout.chunks[i];
      packed.resize(static_cast<size_t>(chunk.bytes));
      const int file = zarr ? open(chunk.file.c_str(), O_RDONLY) : fd;
      const bool got = file >= 0 && readAll(file, chunk.offset, packed);
      if (zarr && file >= 0)
        close(file);
      if (!got) {
        ok = false;
        return;
      }
      if (zarr) {
        if (blosc_decompress_ctx(packed.data(), plain.data(), plain.size(), 1) !=
            static_cast<int>(plain.size())) {
          ok = false;
          return;
        }
      } else {
        uLongf length = static_cast<uLongf>(shuffled.size());
        if (uncompress(shuffled.data(), &length, packed.data(), packed.size()) != Z_OK ||
            length != shuffled.size()) {
          ok = false;
          return;
        }
        unshuffle(shuffled, plain);
      }
      const float* values = reinterpret_cast<const float*>(plain.data());
      const int rows = std::min(layout.chunkHeight, layout.height - chunk.row);
      const int columns = std::min(layout.chunkWidth, layout.width - chunk.column);
      for (int r = 0; r < rows; r++) {
        const int y = layout.height - 1 - (chunk.row + r);
        std::memcpy(cells.data() + static_cast<size_t>(y) * layout.width + chunk.column,
                    values + static_cast<size_t>(r) * layout.chunkWidth,
                    sizeof(float) * static_cast<size_t>(columns));
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); t++)
    threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads) thread.join();
  if (fd >= 0)
    close(fd);
  return ok;
}

// The chunks of a netCDF-4 variable, from libhdf5's chunk index.
bool netcdfLayout(const std::string& path, const std::string& variable, LAYOUT& layout) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t dataset = file < 0 ? -1 : H5Dopen2(file, variable.c_str(), H5P_DEFAULT);
  if (dataset < 0)
    return false;
  const hid_t space = H5Dget_space(dataset);
  const hid_t create = H5Dget_create_plist(dataset);
  hsize_t dims[2], chunk[2], count = 0;
  bool ok = H5Sget_simple_extent_ndims(space) == 2 &&
            H5Sget_simple_extent_dims(space, dims, nullptr) == 2 &&
            H5Pget_layout(create) == H5D_CHUNKED && H5Pget_chunk(create, 2, chunk) == 2 &&
            H5Dget_num_chunks(dataset, space, &count) >= 0;
  layout.height = static_cast<int>(dims[0]);
  layout.width = static_cast<int>(dims[1]);
  layout.chunkHeight = static_cast<int>(chunk[0]);
  layout.chunkWidth = static_cast<int>(chunk[1]);
  for (hsize_t i = 0; ok && i < count; i++) {
    hsize_t at[2];
    unsigned filterMask = 0;
    haddr_t address = 0;
    hsize_t size = 0;
    ok = H5Dget_chunk_info(dataset, space, i, at, &filterMask, &address, &size) >= 0;
    layout.chunks.push_back({"", static_cast<long long>(address), static_cast<long long>(size),
                             static_cast<int>(at[0]), static_cast<int>(at[1])});
  }
  H5Pclose(create);
  H5Sclose(space);
  H5Dclose(dataset);
  H5Fclose(file);
  return ok;
}

// The chunks of a Zarr v2 array of '.'-separated chunk files.
bool zarrLayout(const std::string& folder, LAYOUT& layout) {
  std::ifstream in(folder + "/.zarray");
  const nlohmann::json meta = nlohmann::json::parse(in, nullptr, false);
  if (meta.is_discarded() || meta["dtype"] != "<f4" || meta["shape"].size() != 2)
    return false;
  layout.height = meta["shape"][0];
  layout.width = meta["shape"][1];
  layout.chunkHeight = meta["chunks"][0];
  layout.chunkWidth = meta["chunks"][1];
  for (int r = 0; r < layout.height; r += layout.chunkHeight)
    for (int c = 0; c < layout.width; c += layout.chunkWidth) {
      CHUNK chunk;
      chunk.file = folder + "/" + std::to_string(r / layout.chunkHeight) + "." +
                   std::to_string(c / layout.chunkWidth);
      std::ifstream file(chunk.file, std::ios::binary | std::ios::ate);
      if (!file)
        return false;
      chunk.bytes = static_cast<long long>(file.tellg());
      chunk.row = r;
      chunk.column = c;
      layout.chunks.push_back(chunk);
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (!((kind == "netcdf" && argc == 4) || (kind == "zarr" && argc == 3))) {
    std::fprintf(stderr, "usage: %s netcdf FILE VARIABLE | zarr FOLDER\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  LAYOUT layout;
  const bool zarr = kind == "zarr";
  if (!(zarr ? zarrLayout(argv[2], layout) : netcdfLayout(argv[2], argv[3], layout))) {
    std::fprintf(stderr, "%s: not a chunked 2-D float32 array this floor reads\n", argv[2]);
    return 1;
  }
  FIELD_2D cells = FIELD_2D::unwiped(layout.width, layout.height);
  if (!decodeChunks(layout, argv[2], zarr, cells)) {
    std::fprintf(stderr, "%s: a chunk could not be read or decoded\n", argv[2]);
    return 1;
  }
  const double read = secondsSince(start);
  const auto transformStart = std::chrono::steady_clock::now();
  REAL_FFT spectrum;
  spectrum.forward(cells);
  std::printf("read %.6f\ntransform %.6f\ncores %u\n", read, secondsSince(transformStart),
              std::max(1u, std::thread::hardware_concurrency()));
  return 0;
}

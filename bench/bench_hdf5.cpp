// The HDF5 reader's cost on a 4096 x 4096 float32 dataset, contiguous and
// gzip-chunked, as readFieldFile reads it; the file is written once with
// libhdf5 into a temporary folder. Real time: the reading may happen in
// another process.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <hdf5.h>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"

namespace {

const hsize_t kSide = 4096;

// Writes `name` holding /data, a kSide x kSide float32 dataset, chunked and
// compressed when `chunked`.
bool writeDataset(const std::string& name, bool chunked) {
  std::vector<float> values(kSide * kSide);
  for (size_t i = 0; i < values.size(); i++) {
    values[i] = static_cast<float>((i * 7919) % 1000) * 0.5f;
  }
  const hsize_t dims[2] = {kSide, kSide};
  const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t space = H5Screate_simple(2, dims, nullptr);
  const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
  if (chunked) {
    const hsize_t chunk[2] = {256, 256};
    H5Pset_chunk(creation, 2, chunk);
    H5Pset_deflate(creation, 1);
  }
  const hid_t dataset =
      H5Dcreate2(file, "data", H5T_IEEE_F32LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
  const bool written =
      H5Dwrite(dataset, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
  H5Dclose(dataset);
  H5Pclose(creation);
  H5Sclose(space);
  H5Fclose(file);
  return written;
}

// The files, made on first use and removed at exit.
struct BENCH_FILES {
  std::string folder;
  std::string contiguous;
  std::string chunked;
  BENCH_FILES() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench-hdf5-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      folder = pattern;
      contiguous = folder + "/contiguous.h5";
      chunked = folder + "/chunked.h5";
      writeDataset(contiguous, false);
      writeDataset(chunked, true);
    }
  }
  ~BENCH_FILES() {
    ::unlink(contiguous.c_str());
    ::unlink(chunked.c_str());
    ::rmdir(folder.c_str());
  }
};

const BENCH_FILES& benchFiles() {
  static const BENCH_FILES files;
  return files;
}

void readDataset(benchmark::State& state, const std::string& name) {
  addScientificFormats();
  for (auto _ : state) {
    LOADED_FIELD loaded;
    std::string error;
    if (!readFieldFile(name, loaded, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded.cells.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSide * kSide * 4));
}

void BM_hdf5ReadContiguous(benchmark::State& state) {
  readDataset(state, benchFiles().contiguous);
}
BENCHMARK(BM_hdf5ReadContiguous)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_hdf5ReadChunkedGzip(benchmark::State& state) {
  readDataset(state, benchFiles().chunked);
}
BENCHMARK(BM_hdf5ReadChunkedGzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

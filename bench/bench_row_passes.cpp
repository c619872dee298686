// The field library's passes over the rows of a big field on all cores,
// outside the transforms: reading a big .npy (float32 in the host's order,
// read straight into the field, and big-endian int16 and float64, read
// through a buffer and converted), wiping a fresh big field (the first
// write faults its pages in) and counting its missing cells. The files sit
// in the page cache after the first pass: this is the reader's own work,
// not the disk's. Wall-clock time: the work runs on every core.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BIG_BLOCKS.h"
#include "FIELD_2D.h"
#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "npy_bytes.h"
#include "temp_dir.h"

namespace {

const int kWidth = 8192;
const int kHeight = 4096;

// A version 1.0 .npy of kHeight x kWidth elements of `descr`, element i
// holding i % 1000 in that type.
bool writeNpy(const std::string& path, const std::string& descr) {
  const std::string bytes =
      npyPreamble("{'descr': '" + descr + "', 'fortran_order': False, 'shape': (" +
                  std::to_string(kHeight) + ", " + std::to_string(kWidth) + "), }");
  const size_t size = static_cast<size_t>(descr[2] - '0');
  const bool big = descr[0] == '>';
  std::vector<unsigned char> row(size * kWidth);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  for (long long y = 0; ok && y < kHeight; y++) {
    for (long long x = 0; x < kWidth; x++) {
      const long long value = (y * kWidth + x) % 1000;
      unsigned char element[8];
      if (descr[1] == 'f' && size == 4) {
        const float f = static_cast<float>(value);
        std::memcpy(element, &f, 4);
      } else if (descr[1] == 'f') {
        const double d = static_cast<double>(value);
        std::memcpy(element, &d, 8);
      } else {
        const int16_t i = static_cast<int16_t>(value);
        std::memcpy(element, &i, 2);
      }
      for (size_t b = 0; b < size; b++)
        row[x * size + b] = element[big ? size - 1 - b : b];  // written on a little-endian host
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  return std::fclose(file) == 0 && ok;
}

struct NPY_FILES {
  TempDir folder;
  std::string names[3] = {folder.file("f4.npy"), folder.file("i2_big.npy"), folder.file("f8.npy")};
  bool ok = false;
  NPY_FILES() {
    addScientificFormats();
    ok = writeNpy(names[0], "<f4") && writeNpy(names[1], ">i2") && writeNpy(names[2], "<f8");
  }
};

void BM_readBigNpy(benchmark::State& state) {
  static const NPY_FILES files;
  if (!files.ok) {
    state.SkipWithError("the .npy files could not be written");
    return;
  }
  const std::string& path = files.names[state.range(0)];
  for (auto _ : state) {
    LOADED_FIELD out;
    std::string error;
    if (!readFieldFile(path, out, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_readBigNpy)
    ->ArgName("f4_0_bigI2_1_f8_2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A fresh field of kWidth x kHeight cells, wiped: the pages come in on every core.
void BM_wipeBigField(benchmark::State& state) {
  for (auto _ : state) {
    FIELD_2D field(kWidth, kHeight);
    benchmark::DoNotOptimize(field.data());
  }
}
BENCHMARK(BM_wipeBigField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_countNonFinite(benchmark::State& state) {
  FIELD_2D field(kWidth, kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(countNonFinite(field.data(), static_cast<size_t>(field.totalCells())));
  }
}
BENCHMARK(BM_countNonFinite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// What one frame of a stack costs: reading frame T/2 of a 32-frame stack of
// 512 x 512 float32 (32 MB) from a .npy in C order (one run of 1 MB), in
// Fortran order (its elements 128 bytes apart, spread over the whole file)
// and from a multi-page TIFF (page 17 of 32); page 4001 of a TIFF of 4096
// pages of 32 x 32 (what walking the directories costs each read); and
// writing the stack through
// writeDataFrames in each format. The files sit in the page cache after the
// first pass: this is the reader's own work, not the disk's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "bench_inputs.h"
#include "npy_bytes.h"
#include "temp_dir.h"

namespace {

const int kFrames = 32;
const int kSide = 512;
const int kManyPages = 4096;

// The frames, made once: the writes time the writers, not the pattern.
const FIELD_2D& stackFrame(int t) {
  static const std::vector<FIELD_2D> frames = [] {
    std::vector<FIELD_2D> made;
    for (int k = 0; k < kFrames; k++) {
      FIELD_2D frame = bench::patternField(kSide, kSide);
      for (int i = 0; i < frame.totalCells(); i++) frame[i] += static_cast<float>(k);
      made.push_back(frame);
    }
    return made;
  }();
  return frames[static_cast<size_t>(t)];
}

bool writeStack(const std::string& path, DATA_FILE_KIND kind) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  std::string reason;
  const bool ok = writeDataFrames(
      file, kind, kFrames,
      [](int t, FIELD_2D& out, std::string&) {
        out = stackFrame(t);
        return true;
      },
      reason);
  std::fclose(file);
  return ok;
}

// The same stack as a Fortran-order .npy: element (t, i, j) at
// t + T * (i + H * j), written here as numpy would lay it out.
bool writeFortranStack(const std::string& path) {
  const std::string bytes =
      npyPreamble("{'descr': '<f4', 'fortran_order': True, 'shape': (" + std::to_string(kFrames) +
                  ", " + std::to_string(kSide) + ", " + std::to_string(kSide) + "), }");
  std::vector<float> data(static_cast<size_t>(kFrames) * kSide * kSide);
  for (int j = 0; j < kSide; j++)
    for (int i = 0; i < kSide; i++)
      for (int t = 0; t < kFrames; t++)
        data[static_cast<size_t>(t) + kFrames * (i + static_cast<size_t>(kSide) * j)] =
            stackFrame(t)(j, kSide - 1 - i);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                  std::fwrite(data.data(), sizeof(float), data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

// The stacks, written once per process.
struct STACK_FILES {
  TempDir folder;
  std::string c = folder.file("stack_c.npy");
  std::string fortran = folder.file("stack_fortran.npy");
  std::string tiff = folder.file("stack.tif");
  std::string manyPages = folder.file("pages.tif");
  bool ok = false;
  STACK_FILES() {
    addScientificFormats();
    ok = writeStack(c, DATA_FILE_KIND::NPY) && writeFortranStack(fortran) &&
         writeStack(tiff, DATA_FILE_KIND::TIFF) && writeManyPages();
  }
  bool writeManyPages() const {
    FILE* file = std::fopen(manyPages.c_str(), "wb");
    if (file == nullptr)
      return false;
    std::string reason;
    const bool written = writeDataFrames(
        file, DATA_FILE_KIND::TIFF, kManyPages,
        [](int t, FIELD_2D& out, std::string&) {
          out = FIELD_2D(32, 32);
          out = static_cast<float>(t);
          return true;
        },
        reason);
    return std::fclose(file) == 0 && written;
  }
};

const STACK_FILES& stackFiles() {
  static const STACK_FILES files;
  return files;
}

void BM_readStackFrame(benchmark::State& state) {
  const STACK_FILES& files = stackFiles();
  if (!files.ok) {
    state.SkipWithError("the stacks could not be written");
    return;
  }
  const std::string& path = state.range(0) == 0   ? files.c
                            : state.range(0) == 1 ? files.fortran
                            : state.range(0) == 2 ? files.tiff
                                                  : files.manyPages;
  FIELD_READ_OPTIONS options;
  options.frame = state.range(0) == 3 ? 4000 : kFrames / 2;
  for (auto _ : state) {
    LOADED_FIELD out;
    std::string error;
    if (!readFieldFile(path, out, error, options)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.cells.data());
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) == 3 ? 32 * 32 : kSide * kSide) * 4);
}
BENCHMARK(BM_readStackFrame)
    ->ArgName("npyC0_npyFortran1_tiff2_tiffPages3")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

void BM_writeStack(benchmark::State& state) {
  addScientificFormats();
  TempDir folder;
  const DATA_FILE_KIND kind = static_cast<DATA_FILE_KIND>(state.range(0));
  const std::string path = folder.file("written");
  for (auto _ : state) {
    std::remove(path.c_str());
    if (!writeStack(path, kind)) {
      state.SkipWithError("the stack could not be written");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kFrames * kSide * kSide * 4);
}
BENCHMARK(BM_writeStack)
    ->ArgName("npy0_tiff1_fits2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

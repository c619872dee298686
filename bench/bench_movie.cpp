// Movie benchmarks: writeMovie of 60 captured frames of 850 x 850, and the
// bare libjpeg loop that compresses the same frames into one file at the
// same quality with nothing else around it, the floor for writeMovie.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "QUICKTIME_MOVIE.h"
#include "bench_inputs.h"
#include "temp_dir.h"

namespace {

const int kFrames = 60;
const int kSide = 850;

std::vector<std::vector<unsigned char>> movieFrames() {
  std::vector<std::vector<unsigned char>> frames;
  for (int k = 0; k < kFrames; k++) frames.push_back(bench::patternFrame(kSide, kSide, k));
  return frames;
}

void BM_writeMovie(benchmark::State& state) {
  QUICKTIME_MOVIE movie;
  for (const auto& frame : movieFrames()) movie.addFrame(frame.data(), kSide, kSide, 3 * kSide);
  TempDir folder;
  const std::string path = folder.file("movie.mov");
  for (auto _ : state) {
    bench::QuietStdout quiet;
    movie.writeMovie(path.c_str());
  }
}
BENCHMARK(BM_writeMovie)->Unit(benchmark::kMillisecond);

// One compressor per frame, as a self-contained JPEG per sample needs, all
// rows of a frame handed over at once, and a stream buffer as large as
// writeMovie's, so that only the compression itself is left.
void BM_bareLibjpeg(benchmark::State& state) {
  const auto frames = movieFrames();
  TempDir folder;
  const std::string path = folder.file("frames.jpg");
  std::vector<JSAMPROW> rows(kSide);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    for (const auto& frame : frames) {
      jpeg_compress_struct info;
      jpeg_error_mgr errors;
      info.err = jpeg_std_error(&errors);
      jpeg_create_compress(&info);
      jpeg_stdio_dest(&info, file);
      info.image_width = kSide;
      info.image_height = kSide;
      info.input_components = 3;
      info.in_color_space = JCS_RGB;
      jpeg_set_defaults(&info);
      jpeg_set_quality(&info, 95, TRUE);
      jpeg_start_compress(&info, TRUE);
      for (int y = 0; y < kSide; y++)
        rows[y] = const_cast<unsigned char*>(frame.data()) + static_cast<size_t>(y) * 3 * kSide;
      jpeg_write_scanlines(&info, rows.data(), kSide);
      jpeg_finish_compress(&info);
      jpeg_destroy_compress(&info);
    }
    std::fclose(file);
  }
}
BENCHMARK(BM_bareLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

// bench_save_floors PICTURE.png VIEW.png: the floors of the explorer's
// headless save, each timed alone, printed as "name seconds" lines for
// bench/compare: libpng decoding the picture to grey bytes, the forward
// real transform of its cells in doubles (FFTW's threaded 2-D plan, and the
// explorer's REAL_FFT), and libpng encoding the saved view's pixels at
// level 1 with the sub filter on one thread (as the explorer wrote its
// views before it spread the work). Planning is not timed.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fftw3.h>
#include <png.h>
#include <zlib.h>

#include "FIELD_2D.h"
#include "REAL_FFT.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The file's pixels as grey or RGB bytes, as the file stores them.
bool decode(const char* fileName, png_uint_32 format, std::vector<uint8_t>& pixels, int& width,
            int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fileName)) {
    std::fprintf(stderr, "bench_save_floors: %s: %s\n", fileName, image.message);
    return false;
  }
  image.format = format;
  pixels.resize(PNG_IMAGE_SIZE(image));
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool encode(const char* fileName, const std::vector<uint8_t>& pixels, int width, int height,
            bool rgb) {
  FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, width, height, 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * (rgb ? 3 : 1);
  for (int r = 0; r < height; r++) {
    png_write_row(png, pixels.data() + rowBytes * r);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_save_floors PICTURE.png VIEW.png\n");
    return 1;
  }
  std::vector<uint8_t> grey;
  int width = 0;
  int height = 0;
  double start = now();
  if (!decode(argv[1], PNG_FORMAT_GRAY, grey, width, height)) {
    return 1;
  }
  std::printf("decode %.6f\n", now() - start);

  const long long cells = static_cast<long long>(width) * height;
  {
    double* in = fftw_alloc_real(static_cast<size_t>(cells));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(width / 2 + 1) * height);
    fftw_init_threads();
    fftw_plan_with_nthreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    fftw_plan plan = fftw_plan_dft_r2c_2d(height, width, in, out, FFTW_ESTIMATE);
    for (long long i = 0; i < cells; i++) {
      in[i] = grey[static_cast<size_t>(i)] / 255.0;
    }
    fftw_execute(plan);  // the pages faulted in first
    start = now();
    fftw_execute(plan);
    std::printf("r2c_fftw_threads %.6f\n", now() - start);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  {
    FIELD_2D field(width, height);
    for (long long i = 0; i < cells; i++) {
      field[static_cast<int>(i)] = grey[static_cast<size_t>(i)] / 255.0f;
    }
    REAL_FFT transform;
    transform.forward(field);
    start = now();
    transform.forward(field);
    std::printf("r2c_real_fft %.6f\n", now() - start);
  }
  grey = std::vector<uint8_t>();

  std::vector<uint8_t> view;
  int viewWidth = 0;
  int viewHeight = 0;
  png_image probe{};
  probe.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&probe, argv[2])) {
    std::fprintf(stderr, "bench_save_floors: %s: %s\n", argv[2], probe.message);
    return 1;
  }
  const bool rgb = (probe.format & PNG_FORMAT_FLAG_COLOR) != 0;
  png_image_free(&probe);
  if (!decode(argv[2], rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY, view, viewWidth, viewHeight)) {
    return 1;
  }
  const std::string copy = std::string(argv[2]) + ".libpng.png";
  start = now();
  if (!encode(copy.c_str(), view, viewWidth, viewHeight, rgb)) {
    std::fprintf(stderr, "bench_save_floors: cannot write %s\n", copy.c_str());
    return 1;
  }
  std::printf("encode_one_thread %.6f\n", now() - start);
  std::remove(copy.c_str());
  std::printf("cores %u\n", std::max(1u, std::thread::hardware_concurrency()));
  return 0;
}

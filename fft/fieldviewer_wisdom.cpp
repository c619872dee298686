// fieldviewer-wisdom [--patient] WIDTHxHEIGHT|PICTURE.png...: measures the
// best FFTW plans for pictures of the given sizes (or of the sizes of the
// given PNG pictures) and saves them in the wisdom file
// "fieldviewer.wisdom" of the working directory, keeping what the file held
// already. The viewer started in that folder then transforms pictures of
// those sizes with the measured plans while itself only estimating. Takes
// seconds to minutes per size; the viewer never does this on its own.
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fftw3.h>

#include "FFTW_WISDOM.h"
#include "FORWARD_PLAN_2D.h"
#include "FIELD_2D.h"

namespace {

int usage() {
  std::printf(" usage: fieldviewer-wisdom [--patient] WIDTHxHEIGHT|PICTURE.png...\n");
  std::printf(" e.g.   fieldviewer-wisdom bunny.png 1024x1024\n");
  return 1;
}

bool parseSize(const char* text, int* width, int* height) {
  char* end = nullptr;
  const long w = std::strtol(text, &end, 10);
  if (end == text || *end != 'x')
    return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0')
    return false;
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536 || w * h > (1L << 28))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The size of a PNG picture; false with the reader's message printed.
bool pictureSize(const char* fileName, int* width, int* height) {
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) {
    std::printf(" Cannot open %s\n", fileName);
    return false;
  }
  FIELD_2D picture;
  std::string message;
  const bool ok = picture.tryReadPNG(file, fileName, message);
  std::fclose(file);
  if (!ok) {
    std::fputs(message.c_str(), stdout);
    return false;
  }
  *width = picture.xRes();
  *height = picture.yRes();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned flags = FFTW_MEASURE;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; i++) {
    int width = 0;
    int height = 0;
    if (std::strcmp(argv[i], "--patient") == 0) {
      flags = FFTW_PATIENT;
    } else if (endsWith(argv[i], ".png")) {
      if (!pictureSize(argv[i], &width, &height))
        return 1;
      sizes.emplace_back(width, height);
    } else if (parseSize(argv[i], &width, &height)) {
      sizes.emplace_back(width, height);
    } else {
      std::printf(" Not a picture size: %s\n", argv[i]);
      return usage();
    }
  }
  if (sizes.empty())
    return usage();

  importWisdomOnce();
  for (const auto& size : sizes) {
    const size_t cells = static_cast<size_t>(size.first) * size.second;
    std::printf(" Planning %d x %d...", size.first, size.second);
    std::fflush(stdout);
    // the same buffers FIELD_2D_FFT plans over, from fftw_malloc
    fftw_complex* spatial = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * cells));
    fftw_complex* frequency = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * cells));
    if (spatial == nullptr || frequency == nullptr) {
      std::printf(" not enough memory\n");
      return 1;
    }
    FORWARD_PLAN_2D forward;
    forward.make(size.first, size.second, reinterpret_cast<std::complex<double>*>(frequency),
                 flags);
    forward.release();
    fftw_destroy_plan(planInverse(size.first, size.second, frequency, spatial, flags));
    fftw_free(spatial);
    fftw_free(frequency);
    std::printf(" done.\n");
    std::fflush(stdout);
  }

  const std::string temporary = std::string(kWisdomFileName) + ".new";
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) {
    std::printf(" Cannot write %s\n", temporary.c_str());
    return 1;
  }
  fftw_export_wisdom_to_file(file);
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), kWisdomFileName) != 0) {
    std::remove(temporary.c_str());
    std::printf(" Cannot write %s\n", kWisdomFileName);
    return 1;
  }
  std::printf(" Wisdom saved in %s\n", kWisdomFileName);
  return 0;
}

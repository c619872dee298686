// Deterministic benchmark inputs, written into a shared temporary folder.
#include "bench_inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "temp_dir.h"

namespace bench {

namespace {

// A small integer hash: noise that is the same on every machine.
uint32_t hash(uint32_t value) {
  // Each step can be undone (xor-shifts and odd multipliers, modulo 2^32), so different cell
  // indices never share a hash; 0 stays 0.
  value ^= value >> 16;
  value *= 0x7feb352dU;
  value ^= value >> 15;
  value *= 0x846ca68bU;
  value ^= value >> 16;
  return value;
}

}  // namespace

FIELD_2D patternField(int xRes, int yRes) {
  FIELD_2D field(xRes, yRes);
  for (int y = 0; y < yRes; y++)
    for (int x = 0; x < xRes; x++) {
      const float u = static_cast<float>(x) / xRes;
      const float v = static_cast<float>(y) / yRes;
      const float smooth = 0.5f + 0.3f * std::sin(9.0f * u + 2.0f * v) * std::cos(7.0f * v);
      // Adds a disc of radius about 0.22 (the square root of 0.05) in u, v units, so a wide
      // picture shows it as an ellipse with a hard edge.
      const float disc = (u - 0.4f) * (u - 0.4f) + (v - 0.6f) * (v - 0.6f) < 0.05f ? 0.15f : 0.0f;
      const float noise = (hash(static_cast<uint32_t>(x + y * xRes)) & 0xff) / 255.0f - 0.5f;
      // The smooth part spans 0.2 to 0.8, the disc adds at most 0.15 and the noise 0.05 either
      // way, so sums run from 0.15 to 1.0 and the clamp only catches rounding.
      field(x, y) = std::fmin(1.0f, std::fmax(0.0f, smooth + disc + 0.1f * noise));
    }
  return field;
}

std::vector<unsigned char> patternFrame(int width, int height, int index) {
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 3);
  // Only the phase depends on the index: the waves move from frame to frame while border and noise
  // stay put.
  const float phase = 0.05f * index;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const float u = static_cast<float>(x) / width;
      const float v = static_cast<float>(y) / height;
      unsigned char* pixel = &frame[(static_cast<size_t>(y) * width + x) * 3];
      // dark grey border round a grey picture, as the viewer's window shows
      if (u < 0.1f || u > 0.9f || v < 0.1f || v > 0.9f) {
        pixel[0] = pixel[1] = pixel[2] = 25;
        continue;
      }
      const float grey = 0.5f + 0.4f * std::sin(11.0f * u + phase) * std::cos(8.0f * v - phase);
      const int noise = static_cast<int>(hash(static_cast<uint32_t>(x + y * width)) & 15) - 8;
      // Grey between 0.1 and 0.9 gives 25 to 229, and the noise adds -8 to 7.
      const int value = static_cast<int>(grey * 255.0f) + noise;
      pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(value < 0     ? 0
                                                                  : value > 255 ? 255
                                                                                : value);
    }
  return frame;
}

std::string picturePath(int xRes, int yRes) {
  // bench/compare hands in pictures of its own, so that both sides of a
  // comparison read the same files
  const char* given = std::getenv("FV_BENCH_PICTURES");
  // An empty variable counts as unset. The path is returned without checking that the picture
  // exists.
  if (given != nullptr && *given != '\0')
    return std::string(given) + "/picture_" + std::to_string(xRes) + "x" + std::to_string(yRes) +
           ".png";
  static TempDir folder;
  // Keyed by width and height, so benchmarks of the same size share one file.
  static std::map<std::pair<int, int>, std::string> written;
  auto found = written.find({xRes, yRes});
  if (found != written.end())
    return found->second;
  const std::string path =
      folder.file("picture_" + std::to_string(xRes) + "x" + std::to_string(yRes) + ".png");
  FIELD_2D picture = patternField(xRes, yRes);
  {
    QuietStdout quiet;
    picture.writePNG(path);
  }
  written[{xRes, yRes}] = path;
  return path;
}

QuietStdout::QuietStdout() {
  // Text buffered before the guard must reach the real output, not /dev/null.
  std::fflush(stdout);
  _saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  // Descriptor 1 now holds /dev/null open itself, so the extra descriptor can be closed.
  dup2(null, STDOUT_FILENO);
  close(null);
}

QuietStdout::~QuietStdout() {
  // Flushed while still redirected; after the dup2, the silenced lines would appear on the real
  // output.
  std::fflush(stdout);
  dup2(_saved, STDOUT_FILENO);
  close(_saved);
}

}  // namespace bench

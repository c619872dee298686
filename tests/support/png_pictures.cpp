/*
 * Builds a PNG from unpacked samples and, by a separate calculation, the field cells those samples
 * stand for. Both functions take the same arguments and walk the samples alike, top row first with
 * the channels of a pixel side by side. pngPicture packs them into bytes, then deflates and frames
 * them with the robust_support helpers, while cellsOfSamples reduces each pixel to one float.
 */
#include "png_pictures.h"

#include <stdexcept>

#include "robust_support.h"

namespace {

int channelsOf(int colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
  }
  throw std::invalid_argument("colour type " + std::to_string(colorType));
}

}  // namespace

std::vector<unsigned char> pngPicture(int width, int height, int bitDepth, int colorType,
                                      const std::vector<unsigned>& samples,
                                      const std::vector<unsigned char>& palette) {
  const int channels = channelsOf(colorType);
  BYTES filtered;
  for (int r = 0; r < height; r++) {
    filtered.push_back(0);  // filter type none
    // samples must hold width * height * channels values; the cast widens the product before it
    // can overflow an int.
    const unsigned* row = samples.data() + static_cast<size_t>(r) * width * channels;
    if (bitDepth == 16) {
      for (int i = 0; i < width * channels; i++) {
        filtered.push_back(static_cast<unsigned char>(row[i] >> 8));
        filtered.push_back(static_cast<unsigned char>(row[i] & 0xff));
      }
    } else if (bitDepth == 8) {
      for (int i = 0; i < width * channels; i++)
        filtered.push_back(static_cast<unsigned char>(row[i]));
    } else {
      // samples packed from the most significant bit, the row padded to a byte
      unsigned accumulator = 0;
      int bits = 0;
      for (int i = 0; i < width * channels; i++) {
        // Samples are not masked, so each must fit in bitDepth bits. At depth 4, samples 10 and 5
        // give 0xA, then the full byte 0xA5.
        accumulator = (accumulator << bitDepth) | row[i];
        bits += bitDepth;
        // Depths 1, 2 and 4 divide 8, so the count lands exactly on 8.
        if (bits == 8) {
          filtered.push_back(static_cast<unsigned char>(accumulator));
          accumulator = 0;
          bits = 0;
        }
      }
      // Three 2-bit samples 1, 2, 3 leave 011011 in 6 bits; shifting by 2 gives 01101100.
      if (bits > 0)
        filtered.push_back(static_cast<unsigned char>(accumulator << (8 - bits)));
    }
  }
  std::vector<PNG_CHUNK> chunks = {ihdrChunk(width, height, bitDepth, colorType)};
  // PNG requires the palette ahead of the image data.
  if (colorType == 3)
    chunks.push_back({"PLTE", palette});
  chunks.push_back({"IDAT", deflated(filtered)});
  chunks.push_back({"IEND", {}});
  return pngFile(chunks);
}

FIELD_2D cellsOfSamples(int width, int height, int bitDepth, int colorType,
                        const std::vector<unsigned>& samples,
                        const std::vector<unsigned char>& palette) {
  const int channels = channelsOf(colorType);
  FIELD_2D cells(width, height);
  const unsigned top = (1u << bitDepth) - 1;
  for (int r = 0; r < height; r++) {
    for (int x = 0; x < width; x++) {
      const unsigned* s = samples.data() + (static_cast<size_t>(r) * width + x) * channels;
      float value;
      if (colorType == 3) {
        const unsigned char* c = &palette[3 * s[0]];
        value = ((c[0] / 255.0f + c[1] / 255.0f) + c[2] / 255.0f) / 3.0f;
      } else if (channels < 3) {
        // below 8 bits the sample stands for the same fraction of its top
        const double eight = bitDepth < 8 ? s[0] * (255.0 / top) : s[0];
        // A 4-bit 5 becomes 5 * 17 = 85, and 85 / 255 is a third. Only s[0] is read, so alpha in
        // type 4 has no effect.
        value = static_cast<float>(eight / (bitDepth == 16 ? 65535.0 : 255.0));
      } else {
        const float t = static_cast<float>(top);
        value = ((s[0] / t + s[1] / t) + s[2] / t) / 3.0f;
      }
      // Samples run from the top and cells from the bottom, so r = 0 lands in row height - 1.
      cells(x, height - 1 - r) = value;
    }
  }
  return cells;
}

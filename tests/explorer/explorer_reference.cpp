/*
 * Works out, apart from the explorer, which bytes its pictures should hold, and reads pictures
 * back for comparison. The model side takes a field and a view, runs a naive DFT unless the view
 * is the picture itself, and keeps a lowest and a highest acceptable byte per cell. The reading
 * side decodes a PNG with libpng, and the comparison joins the two, turning rows over because
 * fields start at the bottom and pictures at the top. Further functions turn PNG and JPEG files
 * into fields or encode a JPEG; libpng and libjpeg errors come back through setjmp and leave as
 * false or an exception.
 */
#include "explorer_reference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

#include "fft_reference.h"
#include "file_bytes.h"
#include "robust_support.h"

namespace {

const double kPi = 3.14159265358979323846;

// The sign is put back outside the logarithm, so the result is odd and 0 stays 0: 9 gives log 10
// and -9 gives -log 10.
double signedLogOf(double x) {
  return (x < 0 ? -1.0 : 1.0) * std::log(1.0 + std::fabs(x));
}

}  // namespace

const char* modelViewName(MODEL_VIEW view) {
  switch (view) {
    case MODEL_VIEW::PICTURE:
      return "picture";
    case MODEL_VIEW::MAGNITUDE:
      return "magnitude";
    case MODEL_VIEW::PHASE:
      return "phase";
    case MODEL_VIEW::REAL:
      return "real";
    case MODEL_VIEW::IMAGINARY:
      return "imaginary";
  }
  return "";
}

// Rounds down rather than to the nearest byte: 0.5 scales to 127.5 and gives 127, and only 1.0 or
// more reaches 255.
uint8_t byteRule(float value) {
  const float scaled = value * 255.0f;
  // NaN compares false with both limits, so without its own test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(scaled) || scaled <= 0.0f)
    return 0;
  if (scaled >= 255.0f)
    return 255;
  return static_cast<uint8_t>(std::floor(scaled));
}

// The row y counts from the bottom, as in the model. Trying just the two ends is enough, because
// the tolerance in modelBytes is far narrower than one byte, so low and high are equal or
// neighbours.
bool MODEL_BYTES::acceptsColor(int x, int y, COLORMAP map, const uint8_t* rgb) const {
  const size_t i = static_cast<size_t>(y) * width + x;
  for (uint8_t byte : {low[i], high[i]}) {
    const RGB8 c = colormapTable(map)[byte];
    if (rgb[0] == c.r && rgb[1] == c.g && rgb[2] == c.b)
      return true;
  }
  return false;
}

// The field needs at least one cell. rawField matters for the picture view only, where it
// stretches the cells from their own range to 0..1; the other views scale by the largest element
// of the spectrum.
MODEL_BYTES modelBytes(const FIELD_2D& cells, bool rawField, MODEL_VIEW view) {
  const int w = cells.xRes();
  const int h = cells.yRes();
  MODEL_BYTES out;
  out.width = w;
  out.height = h;
  out.low.resize(static_cast<size_t>(w) * h);
  out.high.resize(out.low.size());
  std::vector<double> value(out.low.size());
  if (view == MODEL_VIEW::PICTURE) {
    // In a raw field running from -2 to 3, a cell of 0.5 is shown as 2.5 / 5 = 0.5, byte 127. A
    // constant field has hi == lo and is shown as 0 instead of dividing by zero.
    double lo = cells(0, 0), hi = cells(0, 0);
    for (int i = 0; i < w * h; i++) {
      lo = std::min(lo, static_cast<double>(cells[i]));
      hi = std::max(hi, static_cast<double>(cells[i]));
    }
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const size_t i = static_cast<size_t>(y) * w + x;
        // the picture's own cells are shown exactly: no rounding to allow for
        const float shown = rawField
                                ? static_cast<float>(hi > lo ? (cells(x, y) - lo) / (hi - lo) : 0.0)
                                : cells(x, y);
        out.low[i] = out.high[i] = byteRule(shown);
      }
    }
    return out;
  }
  const std::vector<std::complex<double>> dft = naiveDFT(cells);
  // shifted cell (x, y) shows element ((x + w/2) mod w, (y + h/2) mod h)
  std::vector<std::complex<double>> shown(value.size());
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // For w = 8 the zero frequency lands in column 4; for w = 9, column 0 shows k = 4 and the
      // zero frequency is in column 5.
      const int k = (x + w / 2) % w;
      const int l = (y + h / 2) % h;
      // Rounding noise in the imaginary part of a negative real element could turn its phase to
      // either side of pi. With the part set to exactly zero the phase is pi and the imaginary
      // view shows the middle, 0.5.
      std::complex<double> e = dft[static_cast<size_t>(l) * w + k];
      // elements equal to their own conjugate are real: what is left is rounding
      if ((2 * k) % w == 0 && (2 * l) % h == 0)
        e = std::complex<double>(e.real(), 0.0);
      shown[static_cast<size_t>(y) * w + x] = e;
    }
  }
  // Each scale is taken over the whole spectrum before any cell is converted, since one large
  // element changes the shade of all the others.
  double largestAbs = 0, largestLog = 0, largestRe = 0, largestIm = 0;
  for (const std::complex<double>& e : shown) {
    largestAbs = std::max(largestAbs, std::abs(e));
    largestLog = std::max(largestLog, std::log(1.0 + std::abs(e)));
    largestRe = std::max(largestRe, std::fabs(signedLogOf(e.real())));
    largestIm = std::max(largestIm, std::fabs(signedLogOf(e.imag())));
  }
  for (size_t i = 0; i < shown.size(); i++) {
    const std::complex<double> e = shown[i];
    switch (view) {
      case MODEL_VIEW::MAGNITUDE:
        // The base of the logarithm cancels out: with a largest magnitude of 99, an element of 9
        // gives log 10 / log 100 = 0.5.
        value[i] = largestLog > 0 ? std::log(1.0 + std::abs(e)) / largestLog : 0.0;
        break;
      case MODEL_VIEW::PHASE: {
        // Elements this small beside the largest are taken as rounding noise with an arbitrary
        // angle, so they get phase 0, which is drawn as 0.5.
        double phi = std::abs(e) < 1e-6 * largestAbs ? 0.0 : std::atan2(e.imag(), e.real());
        // -pi and pi are the same angle but would be drawn at opposite ends, 0 and 1; folding them
        // together keeps the upper end.
        if (phi <= -kPi)
          phi = kPi;
        value[i] = (phi + kPi) / (2 * kPi);
        break;
      }
      case MODEL_VIEW::REAL:
        // Zero sits at 0.5 and the element of largest size at 0 or 1 by its sign; if all real
        // parts are zero, the view is 0.5 throughout.
        value[i] = largestRe > 0 ? 0.5 + 0.5 * signedLogOf(e.real()) / largestRe : 0.5;
        break;
      case MODEL_VIEW::IMAGINARY:
        value[i] = largestIm > 0 ? 0.5 + 0.5 * signedLogOf(e.imag()) / largestIm : 0.5;
        break;
      // The picture view has already returned above; the case only completes the switch.
      case MODEL_VIEW::PICTURE:
        break;
    }
    // FFTW and the naive sum differ by rounding: a value within it of a
    // byte's edge may fall either way
    out.low[i] = byteRule(static_cast<float>(value[i] - 1e-6));
    // A value of 1.0 therefore accepts 254 and 255, while 0.5 accepts 127 alone, being far from a
    // byte's edge.
    out.high[i] = byteRule(static_cast<float>(value[i] + 1e-6));
  }
  return out;
}

// ---- pictures written here ----

namespace {

// Samples of any PNG as libpng's classic reader gives them with no colour or
// gamma change: palettes and transparency expanded, grey below 8 bits
// widened to 8, 16-bit samples kept.
struct DECODED_SAMPLES {
  int width = 0, height = 0, bitDepth = 0, channels = 0;
  // Top row first with channels interleaved: channel c of pixel (x, r) is at (r * width + x) *
  // channels + c.
  std::vector<unsigned> samples;
};

bool decodeSamples(const std::string& fileName, DECODED_SAMPLES& out) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on an error in the calls below, so this branch must release both the
  // structures and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // The size, depth and channel count are asked for after this call, so that they describe the
  // expanded samples: a palette file reports 3 or 4 channels.
  png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bitDepth = png_get_bit_depth(png, info);
  out.channels = png_get_channels(png, info);
  // The rows belong to the png structure and go with it, so the samples are copied out before it
  // is destroyed.
  png_bytepp rows = png_get_rows(png, info);
  out.samples.clear();
  for (int r = 0; r < out.height; r++) {
    for (int i = 0; i < out.width * out.channels; i++) {
      // PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234.
      out.samples.push_back(out.bitDepth == 16 ? (rows[r][2 * i] << 8 | rows[r][2 * i + 1])
                                               : rows[r][i]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// Gives the PNG colour type for 1 to 4 channels: grey, grey with alpha, RGB, RGBA. Palette type 3
// cannot occur, as decodeSamples has expanded it.
int colorTypeOfChannels(int channels) {
  static const int types[] = {-1, 0, 4, 2, 6};
  return types[channels];
}

}  // namespace

FIELD_2D cellsOfDecodedPng(const std::string& fileName) {
  DECODED_SAMPLES d;
  if (!decodeSamples(fileName, d))
    throw std::runtime_error("libpng cannot read " + fileName);
  return cellsOfSamples(d.width, d.height, d.bitDepth, colorTypeOfChannels(d.channels), d.samples);
}

namespace {

struct JPEG_FAILURE {
  // Must stay the first member: jpegFailed gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library,
// hence the jump.
void jpegFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEG_FAILURE*>(info->err)->jump, 1);
}

}  // namespace

// Expects width * height * channels bytes, top row first and channels interleaved; one channel is
// written as grey, otherwise the pixels are taken as RGB.
std::vector<unsigned char> jpegPicture(int width, int height, int channels,
                                       const std::vector<unsigned char>& pixels) {
  jpeg_compress_struct info;
  JPEG_FAILURE failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  // Starting from null makes jpeg_mem_dest allocate the memory itself, and freeing it is then up
  // to this function.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error("libjpeg could not write the test picture");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
  // the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels.data()) +
                   static_cast<size_t>(info.next_scanline) * width * channels;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer pointer and size are final only once jpeg_finish_compress has run.
  std::vector<unsigned char> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

FIELD_2D cellsOfJpeg(const std::string& fileName) {
  // jpeg_mem_src does not copy its input, so these bytes have to outlive the decoding.
  const std::vector<unsigned char> bytes = readBytes(fileName);
  jpeg_decompress_struct info;
  JPEG_FAILURE failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("libjpeg cannot decode " + fileName);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Reading the header fills in default decoding settings, so these choices must follow it and
  // come before jpeg_start_decompress.
  info.dct_method = JDCT_ISLOW;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  const int channels = info.output_components;
  std::vector<unsigned char> row(static_cast<size_t>(w) * channels);
  FIELD_2D cells(w, h);
  while (info.output_scanline < info.output_height) {
    const int r = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < w; x++) {
      const unsigned char* c = &row[static_cast<size_t>(x) * channels];
      // The file's top row goes to the field's last row: with h = 4, r = 0 fills y = 3. The colour
      // mean is summed in float in this order; another order could change the last bit.
      cells(x, h - 1 - r) = channels == 1
                                ? static_cast<float>(c[0] / 255.0)
                                : ((c[0] / 255.0f + c[1] / 255.0f) + c[2] / 255.0f) / 3.0f;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return cells;
}

// ---- the explorer's PNGs ----

WRITTEN_PNG readWrittenPng(const std::string& fileName) {
  // Does not throw on a file that is missing, undecodable, deeper than 8 bits or has alpha; it
  // returns the result as default-constructed.
  WRITTEN_PNG out;
  std::vector<unsigned char> bytes;
  try {
    bytes = readBytes(fileName);
  } catch (const std::exception&) {
    return out;
  }
  DECODED_SAMPLES d;
  // 33 bytes are the 8-byte signature and the complete 25-byte IHDR chunk, so offsets 24 and 25
  // exist below.
  if (bytes.size() < 33 || !decodeSamples(fileName, d) || d.bitDepth != 8 ||
      (d.channels != 1 && d.channels != 3))
    return out;
  out.width = d.width;
  out.height = d.height;
  // The header bytes are used instead of the decoded values because expansion hides the stored
  // form: a palette file decodes to 3 channels but still has colour type 3 here.
  out.bitDepth = bytes[24];  // from the IHDR, which follows the signature
  out.colorType = bytes[25];
  out.rgb.resize(3 * static_cast<size_t>(d.width) * d.height);
  // A grey sample is repeated into all three channels, so callers read both kinds of file alike.
  for (size_t i = 0; i < out.rgb.size() / 3; i++) {
    for (int c = 0; c < 3; c++)
      out.rgb[3 * i + c] =
          static_cast<uint8_t>(d.samples[i * d.channels + (d.channels == 3 ? c : 0)]);
  }
  return out;
}

// Returns the number of wrong cells, or all of them if size, depth or colour type is wrong. The
// text in first is written only when something mismatches.
int mismatches(const WRITTEN_PNG& png, const MODEL_BYTES& model, COLORMAP map, std::string& first) {
  const int all = model.width * model.height;
  const int wantedType = map == COLORMAP::GREY ? 0 : 2;
  if (png.width != model.width || png.height != model.height || png.bitDepth != 8 ||
      png.colorType != wantedType) {
    first = "a PNG of " + std::to_string(png.width) + " x " + std::to_string(png.height) +
            ", depth " + std::to_string(png.bitDepth) + ", colour type " +
            std::to_string(png.colorType) + "; wanted " + std::to_string(model.width) + " x " +
            std::to_string(model.height) + ", depth 8, type " + std::to_string(wantedType);
    return all;
  }
  int bad = 0;
  for (int y = 0; y < model.height; y++) {
    const int row = model.height - 1 - y;  // row 0 of the field is the bottom row
    for (int x = 0; x < model.width; x++) {
      const uint8_t* p = png.pixel(x, row);
      const bool ok = map == COLORMAP::GREY
                          ? (p[0] == p[1] && p[1] == p[2] && model.accepts(x, y, p[0]))
                          : model.acceptsColor(x, y, map, p);
      // The count goes up for each bad cell, but only the first one, scanning from the bottom row,
      // is described.
      if (!ok && bad++ == 0) {
        const size_t i = static_cast<size_t>(y) * model.width + x;
        first = "cell " + std::to_string(x) + "," + std::to_string(y) + ": " +
                std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
                ", wanted byte " + std::to_string(model.low[i]) +
                (model.low[i] != model.high[i] ? " or " + std::to_string(model.high[i]) : "");
      }
    }
  }
  return bad;
}

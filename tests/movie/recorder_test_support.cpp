// Recorder test helpers; the movie tables are read with the shared walker.
#include "recorder_test_support.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// Drives a recorder through simulated time and reads the finished movie back for checking. Frames
// carry their index in their colour, so a picture decoded from the file can be matched to its
// draw. The whole-recording helper waits in real time for queue room, moves the fake clock to each
// draw, offers a frame if one is due and stops at the nominal end. The gate holds compressions
// back until it is opened; its function captures the gate by pointer, so the gate must outlive the
// calls made through it.
JPEG_COMPRESSOR GATED_COMPRESSOR::function() {
  return [this](const unsigned char* rgb, int width, int height, int quality,
                std::vector<unsigned char>& jpeg, std::string& failure) {
    {
      std::unique_lock<std::mutex> lock(_mutex);
      // Counted before the wait, so that waitForCalls can see a frame the gate is still holding.
      ++_calls;
      _called.notify_all();
      _opened.wait(lock, [this] { return _open; });
    }
    // The lock is released by now: several workers can compress at once, and calls() does not
    // block meanwhile.
    return compressJpegToMemory(rgb, width, height, quality, jpeg, failure);
  };
}

void GATED_COMPRESSOR::open() {
  {
    // Set under the mutex, or a worker that has just found the gate closed could miss the
    // notification and sleep on. The gate never closes again.
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
  }
  _opened.notify_all();
}

bool GATED_COMPRESSOR::waitForCalls(int count) {
  std::unique_lock<std::mutex> lock(_mutex);
  // The predicate covers calls made before the wait began; at the deadline its last value is
  // returned.
  return _called.wait_for(lock, std::chrono::seconds(20), [&] { return _calls >= count; });
}

int GATED_COMPRESSOR::calls() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _calls;
}

namespace {

// Channels far apart, so that JPEG's small colour errors cannot confuse them.
uint8_t redOf(int index) {
  // The low digit of the index in base 20, green having the high one: index 47 gives red 20 + 10 *
  // 7 = 90 and green 20 + 20 * 2 = 60.
  return static_cast<uint8_t>(20 + 10 * (index % 20));
}
uint8_t greenOf(int index) {
  return static_cast<uint8_t>(20 + 20 * (index / 20));
}

}  // namespace

BYTES indexFrame(int width, int height, int index) {
  BYTES rgb(static_cast<size_t>(width) * height * 3);
  for (size_t k = 0; k < rgb.size(); k += 3) {
    rgb[k] = redOf(index);
    rgb[k + 1] = greenOf(index);
    rgb[k + 2] = 128;
  }
  return rgb;
}

int frameIndexOf(const uint8_t* rgb) {
  // Rounding to the nearest step absorbs errors below 5 in red and below 10 in green: (93, 56)
  // still gives 7 and 2, so 2 * 20 + 7 = 47. Only the first pixel is read, and its blue is
  // ignored.
  const int red = static_cast<int>(std::lround((rgb[0] - 20) / 10.0));
  const int green = static_cast<int>(std::lround((rgb[1] - 20) / 20.0));
  if (red < 0 || red >= 20 || green < 0 || green >= 10) {
    return -1;
  }
  return green * 20 + red;
}

BYTES explorerLikeFrame(int width, int height, int index) {
  BYTES rgb(static_cast<size_t>(width) * height * 3);
  // A fixed seed gives the same grain in every frame of one size; only the waves and the panel's
  // marks change with the index.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float phase = 0.1f * index;
  const int half = width / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      const float noise = unit(random);
      float value;
      if (x < half) {
        // the field: smooth waves and a disc, with fine grain
        const float u = static_cast<float>(x) / half;
        const float v = static_cast<float>(y) / height;
        const bool disc = (u - 0.4f) * (u - 0.4f) + (v - 0.6f) * (v - 0.6f) < 0.04f;
        value = 0.5f + 0.3f * std::sin(9.0f * u + 2.0f * v + phase) * std::cos(7.0f * v) +
                (disc ? 0.15f : 0.0f) + 0.06f * (noise - 0.5f);
      } else {
        // the spectrum: log-magnitude falling off from the centre, speckled
        const float dx = static_cast<float>(x - half - half / 2) / half;
        const float dy = static_cast<float>(y - height / 2) / height;
        // The 0.02 keeps the logarithm finite at the centre, where the value comes to between 0.72
        // and 1.03 depending on the noise; hence the clamp below.
        const float r = std::sqrt(dx * dx + dy * dy) + 0.02f;
        value = 0.25f - 0.2f * std::log(r) * (0.6f + 0.4f * noise);
      }
      value = std::fmin(1.0f, std::fmax(0.0f, value));
      // a blue-to-yellow colour map
      pixel[0] = static_cast<uint8_t>(255 * value);
      pixel[1] = static_cast<uint8_t>(255 * value * value);
      pixel[2] = static_cast<uint8_t>(255 * (1.0f - value) * 0.8f);
    }
  }
  // the panel: a dark box with rows of short bright marks, as text looks
  const int panelWidth = width / 4;
  const int panelHeight = height / 5;
  for (int y = 10; y < 10 + panelHeight && y < height; ++y) {
    for (int x = 10; x < 10 + panelWidth && x < width; ++x) {
      uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Text lines are 14 pixels apart, 9 of them marked and 5 left as a gap. Across a line the
      // pattern repeats every 11 pixels with 6 bright, shifted from one line to the next and from
      // frame to frame.
      const bool mark = (y - 10) % 14 < 9 && ((x * 7 + (y - 10) / 14 * 3 + index) % 11) < 6;
      pixel[0] = pixel[1] = pixel[2] = mark ? 230 : 40;
    }
  }
  return rgb;
}

bool waitForRoom(const REALTIME_RECORDER& recorder, int capacity) {
  // Real time, since the fake clock stands still while the workers compress. A capacity of 1 waits
  // until no frame is queued at all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (recorder.statistics().framesQueued >= capacity) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool drawAt(REALTIME_RECORDER& recorder, FAKE_CLOCK& clock, double t, const BYTES& rgb, int width,
            int height) {
  // The clock moves first because frameDue judges by the time it shows.
  clock.seconds = t;
  if (!recorder.frameDue()) {
    return false;
  }
  return recorder.addFrame(rgb.data(), width, height, 3 * width);
}

RECORDING_RESULT recordAtRate(const std::string& folder, int framesPerSecond, double seconds,
                              int width, int height, const std::function<BYTES(int)>& frameOf,
                              const RECORDER_OPTIONS& options) {
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  RECORDING_RESULT failed;
  if (!recorder.start(folder, failed.message, options)) {
    return failed;
  }
  // Times are computed from k, not summed, so rounding does not build up. 60 draws a second for
  // 0.5 s gives k = 0 to 29, the last at 29/60 s.
  for (int k = 0; k < framesPerSecond * seconds; ++k) {
    if (!waitForRoom(recorder, options.queueCapacity)) {
      failed.message = "the compressors never made room";
      return failed;
    }
    // The result is ignored: drawing faster than the movie's rate leaves some draws with no frame
    // due.
    drawAt(recorder, clock, start + static_cast<double>(k) / framesPerSecond, frameOf(k), width,
           height);
  }
  // The last frame lasts until the stop, so the clock must reach the full length first.
  clock.seconds = start + seconds;
  return recorder.stop();
}

namespace {

// The first match at any depth, or null; the pointer is valid only while the vector lives.
const ATOM* findAtom(const std::vector<ATOM>& atoms, const std::string& type) {
  for (const ATOM& atom : atoms) {
    if (atom.type == type) {
      return &atom;
    }
  }
  return nullptr;
}

}  // namespace

MOVIE_TABLES readMovieTables(const BYTES& file) {
  MOVIE_TABLES tables;
  const std::vector<ATOM> atoms = walkAtoms(file, tables.problem);
  if (!tables.problem.empty()) {
    return tables;
  }
  for (const ATOM& atom : atoms) {
    if (atom.depth == 0) {
      tables.topLevel.push_back(atom.type);
    }
  }
  const ATOM* mvhd = findAtom(atoms, "mvhd");
  const ATOM* mdhd = findAtom(atoms, "mdhd");
  const ATOM* jpeg = findAtom(atoms, "jpeg");
  const ATOM* stts = findAtom(atoms, "stts");
  const ATOM* stsz = findAtom(atoms, "stsz");
  const ATOM* stco = findAtom(atoms, "stco");
  const ATOM* co64 = findAtom(atoms, "co64");
  const ATOM* mdat = findAtom(atoms, "mdat");
  // The last test is true when both offset tables are missing as well as when both are present:
  // exactly one must exist.
  if (!mvhd || !mdhd || !jpeg || !stts || !stsz || !mdat ||
      (stco == nullptr) == (co64 == nullptr)) {
    tables.problem = "a sample table atom is missing, or both offset tables are there";
    return tables;
  }
  tables.mdatHead = mdat->head;
  tables.mdatSize = mdat->size;
  tables.mdatStart = mdat->offset;
  // Field positions count from the atom's first byte, so they include its 8-byte head.
  tables.timeScale = readBig32(file, mvhd->offset + 20);
  tables.movieDuration = readBig32(file, mvhd->offset + 24);
  // A mismatch is recorded but reading goes on, so the tables are filled even though problem is
  // set.
  if (readBig32(file, mdhd->offset + 20) != tables.timeScale) {
    tables.problem = "media and movie time scales differ";
  }
  tables.mediaDuration = readBig32(file, mdhd->offset + 24);
  tables.width = static_cast<int>(readBig(file, jpeg->offset + 8 + 24, 2));
  tables.height = static_cast<int>(readBig(file, jpeg->offset + 8 + 26, 2));
  const uint32_t entries = readBig32(file, stts->offset + 12);
  for (uint32_t e = 0; e < entries; ++e) {
    const uint32_t count = readBig32(file, stts->offset + 16 + 8 * e);
    const uint32_t duration = readBig32(file, stts->offset + 20 + 8 * e);
    // Runs become one entry per sample: (2, 1) and (1, 8) expand to 1, 1, 8.
    tables.durations.insert(tables.durations.end(), count, duration);
  }
  const uint32_t samples = readBig32(file, stsz->offset + 16);
  for (uint32_t s = 0; s < samples; ++s) {
    tables.sizes.push_back(readBig32(file, stsz->offset + 20 + 4 * s));
  }
  const ATOM* offsets = stco != nullptr ? stco : co64;
  const uint64_t width = stco != nullptr ? 4 : 8;
  tables.offsetTable = offsets->type;
  const uint32_t chunks = readBig32(file, offsets->offset + 12);
  // Checked before the entries are read, in 64 bits so that a huge count cannot wrap: 23 entries
  // of 4 bytes need an atom of 108.
  if (16 + uint64_t{chunks} * width != offsets->size) {
    tables.problem = offsets->type + " has " + std::to_string(chunks) + " entries in " +
                     std::to_string(offsets->size) + " bytes";
    return tables;
  }
  for (uint32_t c = 0; c < chunks; ++c) {
    // These are chunk offsets; pairing offsets[s] with sizes[s] relies on one sample per chunk.
    tables.offsets.push_back(
        readBig(file, offsets->offset + 16 + width * c, static_cast<int>(width)));
  }
  return tables;
}

std::map<uint32_t, int> histogram(const std::vector<uint32_t>& durations) {
  std::map<uint32_t, int> counts;
  for (uint32_t duration : durations) {
    // A duration seen for the first time starts at zero: 3, 6, 3, 3 gives {3: 3, 6: 1}.
    ++counts[duration];
  }
  return counts;
}

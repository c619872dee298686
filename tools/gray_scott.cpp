// gray_scott: the example of a program publishing its field live. Runs the
// Gray-Scott reaction-diffusion model and, frame by frame, publishes its v
// field as a live stream (--live NAME, shown by fieldexplorer --live NAME),
// writes it as raw field files, and/or as one stack of frames (--stack
// FILE.npy, .tif or .fits, which fieldexplorer plays). Ends after --frames
// frames, or on Ctrl-C or SIGTERM, ending its stream cleanly.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FIELD_STREAM.h"
#include "GRAY_SCOTT.h"
#include "OUTPUT_FILES.h"
#include "SCIENTIFIC_FORMATS.h"

namespace {

// Written by the signal handler and polled between frames. volatile std::sig_atomic_t is the kind
// of object a handler may portably write, so keep the type if this flag changes.
volatile std::sig_atomic_t stopAsked = 0;

// Does nothing but set the flag, because printing, closing files or ending a stream is not allowed
// inside a signal handler. A frame already begun runs to its end before the flag is looked at.
void askStop(int) {
  stopAsked = 1;
}

// An empty live, folder or stack means that output is off; parse refuses a command line that
// leaves all three empty.
struct OPTIONS {
  int xRes = 256;
  int yRes = 256;
  int stepsPerFrame = 10;
  long long frames = 0;  // 0: until stopped
  double rate = 0;       // frames a second at most; 0: as fast as it goes
  std::string live;
  std::string folder;
  std::string stack;  // a .npy, .tif or .fits of every frame, written as they come
};

const char* kAbout =
    "gray_scott: runs the Gray-Scott reaction-diffusion model and publishes its v\n"
    "field frame by frame: as a live stream, as raw field files, or as one stack.\n\n";

const char* kUsage =
    "usage: gray_scott [--size WxH] [--steps N] [--frames N] [--rate FPS] [--live NAME]\n"
    "                  [--write FOLDER] [--stack FILE]\n"
    "  --size WxH      the grid (default 256x256, each side 8 to 8192)\n"
    "  --steps N       model steps a frame (default 10)\n"
    "  --frames N      end after N frames (default: on Ctrl-C or SIGTERM)\n"
    "  --rate FPS      at most FPS frames a second (default: as fast as it goes)\n"
    "  --live NAME     publish every frame as live stream NAME (fieldexplorer --live NAME)\n"
    "  --write FOLDER  write every frame as FOLDER/frame_N.field, a raw field file\n"
    "  --stack FILE    write every frame into one stack FILE (.npy, .tif or .fits), as\n"
    "                  they come; needs --frames\n"
    "  --help          this text\n"
    "At least one of --live, --write and --stack.\n";

// strtod stops at the first character it cannot use, so requiring the terminator there rejects
// "10x". Empty text needs its own test because it would otherwise pass as 0, and "nan" fails both
// range comparisons. value is overwritten even when the result is false.
bool parseNumber(const std::string& text, double low, double high, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && value >= low && value <= high;
}

// Reads the arguments as pairs of option and value, so a repeated option keeps its last value.
// Every false return leaves a message in culprit; options may then be partly filled and must not
// be used.
bool parse(int argc, char** argv, OPTIONS& options, std::string& culprit) {
  for (int i = 1; i < argc; i++) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      culprit = "option '" + option + "' needs a value";
      return false;
    }
    const std::string value = argv[++i];
    double number = 0;
    if (option == "--size") {
      int w = 0;
      int h = 0;
      char tail = 0;
      // The extra %c detects trailing text: "300x200" converts two items and passes, "300x200k"
      // converts three and "300" only one, so both are refused.
      if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 8 || h < 8 || w > 8192 ||
          h > 8192) {
        culprit = "--size needs WxH, each side 8 to 8192, not '" + value + "'";
        return false;
      }
      options.xRes = w;
      options.yRes = h;
    } else if (option == "--steps") {
      // The range test comes first, so the cast to int cannot overflow. A fraction shows up as a
      // difference: 2.5 becomes 2 and is refused.
      if (!parseNumber(value, 1, 100000, number) || number != int(number)) {
        culprit = "--steps needs a whole number from 1 to 100000, not '" + value + "'";
        return false;
      }
      options.stepsPerFrame = int(number);
    } else if (option == "--frames") {
      // Up to 1e15 a double holds every whole number exactly, so the comparison and the cast lose
      // nothing.
      if (!parseNumber(value, 1, 1e15, number) || number != (long long)number) {
        culprit = "--frames needs a whole number above 0, not '" + value + "'";
        return false;
      }
      options.frames = (long long)number;
    } else if (option == "--rate") {
      if (!parseNumber(value, 0.01, 100000, number)) {
        culprit = "--rate needs frames a second from 0.01 to 100000, not '" + value + "'";
        return false;
      }
      options.rate = number;
    } else if (option == "--live") {
      if (!checkFieldStreamName(value, culprit)) {
        culprit = "--live: " + culprit;
        return false;
      }
      options.live = value;
    } else if (option == "--write") {
      options.folder = value;
    } else if (option == "--stack") {
      // Only the file name's ending is tested here; main works the kind out again from the stored
      // name.
      DATA_FILE_KIND kind;
      if (!dataFileKindOf(value, kind)) {
        culprit = "--stack needs a file name ending in .npy, .tif or .fits, not '" + value + "'";
        return false;
      }
      options.stack = value;
    } else {
      culprit = "unknown option '" + option + "'";
      return false;
    }
  }
  if (options.live.empty() && options.folder.empty() && options.stack.empty()) {
    culprit = "nothing to do: give --live NAME, --write FOLDER, --stack FILE or more";
    return false;
  }
  // Zero can only mean that --frames was not given, since the option itself refuses values below
  // 1.
  if (!options.stack.empty() && options.frames == 0) {
    culprit = "--stack needs --frames N: a stack file holds a known number of frames";
    return false;
  }
  return true;
}

// FIELD_2D::write under a temporary name, then renamed: a reader never
// finds a frame file half written.
bool writeFrame(const FIELD_2D& field, const std::string& folder, long long frame) {
  const std::string path = folder + "/frame_" + std::to_string(frame) + ".field";
  const std::string temporary = path + ".part";
  field.write(temporary);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::printf(" gray_scott: cannot rename %s to %s\n", temporary.c_str(), path.c_str());
    // Clears away the temporary file so a failed rename leaves no .part behind.
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for before parse, which would demand a value after it; this way it works at any
  // position.
  for (int i = 1; i < argc; i++) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::printf("%s%s", kAbout, kUsage);
      return 0;
    }
  }
  OPTIONS options;
  std::string culprit;
  if (!parse(argc, argv, options, culprit)) {
    std::fprintf(stderr, "gray_scott: %s\n%s", culprit.c_str(), kUsage);
    return 2;
  }
  // Checked before the stream and the model exist, so a mistyped folder fails at once. The folder
  // is not created here.
  if (!options.folder.empty()) {
    struct stat status;
    if (stat(options.folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      std::printf(" gray_scott: %s is not a folder\n", options.folder.c_str());
      return 1;
    }
  }
  FIELD_STREAM stream;
  if (!options.live.empty()) {
    std::string error;
    if (!stream.create(options.live, options.xRes, options.yRes, error)) {
      std::printf(" gray_scott: %s\n", error.c_str());
      return 1;
    }
    std::printf(" Publishing stream '%s': %d x %d\n", options.live.c_str(), options.xRes,
                options.yRes);
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for this line
    // might not see it during the run.
    std::fflush(stdout);
  }
  std::signal(SIGINT, askStop);
  std::signal(SIGTERM, askStop);

  GRAY_SCOTT model(options.xRes, options.yRes);
  // A rate of 4 gives a period of 0.25 s; the test avoids dividing by zero when no rate is set.
  const auto period = std::chrono::duration<double>(options.rate > 0 ? 1.0 / options.rate : 0);
  auto due = std::chrono::steady_clock::now();
  long long frame = 0;
  // One frame of the run: the model's steps, then its file and its stream.
  const auto nextFrame = [&]() {
    for (int step = 0; step < options.stepsPerFrame; step++) {
      model.step();
    }
    // Counted before writing, so numbering starts at 1 and frame_1.field holds the state after the
    // first stepsPerFrame steps.
    frame++;
    // The file first: whoever sees frame N in the stream finds its file.
    if (!options.folder.empty() && !writeFrame(model.v(), options.folder, frame)) {
      return false;
    }
    if (stream.created()) {
      stream.publish(model.v());
    }
    if (options.rate > 0) {
      // Advances from the previous due time, not from now, so a late frame is caught up. With a
      // period of 0.1 s, a first frame ending at 0.15 s does not sleep, and a second ending at
      // 0.18 s waits until 0.2 s.
      due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(due);
    }
    return true;
  };
  if (!options.stack.empty()) {
    // the frames go into the stack as the run makes them, none held back
    addScientificFormats();
    DATA_FILE_KIND kind = DATA_FILE_KIND::NPY;
    // The result can be ignored because parse has already accepted this same name.
    dataFileKindOf(options.stack, kind);
    OUTPUT_BATCH batch;
    std::string error;
    const bool written = batch.add(
                             options.stack,
                             [&](FILE* file, std::string& reason) {
                               // Here the writer drives the run: it asks for each frame through
                               // the callback, which computes it with nextFrame, so the folder and
                               // the live stream are served in this mode too.
                               return writeDataFrames(
                                   file, kind, static_cast<int>(options.frames),
                                   [&](int, FIELD_2D& out, std::string& why) {
                                     // A stop counts as a failure here, because the stack was
                                     // announced with a fixed number of frames.
                                     if (stopAsked != 0) {
                                       why = "stopped before its last frame";
                                       return false;
                                     }
                                     if (!nextFrame()) {
                                       why = "a frame file could not be written";
                                       return false;
                                     }
                                     out = model.v();
                                     return true;
                                   },
                                   reason);
                             },
                             error) &&
                         batch.commit(error);
    if (!written) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    std::printf(" Wrote %s\n", options.stack.c_str());
  } else {
    // The stop flag is read once a frame. Unlike in the stack branch, stopping here is a normal
    // end with status 0.
    while (stopAsked == 0 && (options.frames == 0 || frame < options.frames)) {
      if (!nextFrame()) {
        return 1;
      }
    }
  }
  // The number of frames made, which is below --frames after an early stop.
  std::printf(" gray_scott: %lld frames\n", frame);
  return 0;
}

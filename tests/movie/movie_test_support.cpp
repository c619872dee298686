// Test helpers of the movie tests: fixtures, atom walker, JPEG decoding, stdout
// capture and tool runs.
#include "movie_test_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// Entries are told apart by index modulo 6, so a shift of 6 gives the same frame as a shift of 0.
const uint8_t kPalette[6][3] = {{230, 20, 20},  {20, 200, 40},  {30, 40, 220},
                                {240, 230, 30}, {20, 220, 230}, {210, 30, 200}};

// Types whose payload walk() enters. An atom of any other type is still listed, but its payload is
// skipped unread.
bool isContainer(const std::string& type) {
  return type == "moov" || type == "trak" || type == "edts" || type == "mdia" || type == "minf" ||
         type == "dinf" || type == "stbl" || type == "dref" || type == "stsd";
}

// "dref" and "stsd" carry version, flags and an entry count before their children.
uint64_t childrenStart(const std::string& type) {
  return (type == "dref" || type == "stsd") ? 16 : 8;
}

// Lists atoms depth first, each parent before its children. A non-empty problem is also the stop
// signal: it ends the loop at every level of the recursion, and the atoms found so far stay in the
// list.
void walk(const BYTES& file, uint64_t begin, uint64_t end, int depth, std::vector<ATOM>& atoms,
          std::string& problem) {
  uint64_t at = begin;
  while (at < end && problem.empty()) {
    if (end - at < 8) {
      problem = "truncated atom head at " + std::to_string(at);
      return;
    }
    ATOM atom;
    atom.offset = at;
    atom.size = readBig32(file, at);
    atom.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    atom.depth = depth;
    if (atom.size == 1) {
      if (end - at < 16) {
        problem = "truncated large atom head at " + std::to_string(at);
        return;
      }
      atom.size = readBig(file, at + 8, 8);
      atom.head = 16;
    }
    // A size of 0 fails here, so each accepted atom moves the walk forward. Comparing with end -
    // at, not at + size with end, keeps a huge 64-bit size from wrapping round.
    if (atom.size < atom.head || atom.size > end - at) {
      problem = "atom " + atom.type + " at " + std::to_string(at) + " has bad size " +
                std::to_string(atom.size);
      return;
    }
    atoms.push_back(atom);
    if (isContainer(atom.type)) {
      // Children are bounded by their parent's end, so one that overruns it is reported even when
      // the file goes on. A table atom shorter than 16 bytes starts past its end and yields no
      // children.
      walk(file, at + childrenStart(atom.type), at + atom.size, depth + 1, atoms, problem);
    }
    at += atom.size;
  }
}

struct DECODE_TRAP {
  // Must stay the first member: libjpeg only knows the address of the manager, and leaveDecoding
  // casts it back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. Jumping
// back into decode() turns the error into a false result.
void leaveDecoding(j_common_ptr info) {
  std::longjmp(reinterpret_cast<DECODE_TRAP*>(info->err)->jump, 1);
}

// Plain C between setjmp and longjmp; the caller owns every C++ object.
bool decode(const uint8_t* data, size_t size, int* width, int* height,
            uint8_t* (*grow)(void*, size_t), void* target, char* message) {
  jpeg_decompress_struct info{};
  DECODE_TRAP trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = leaveDecoding;
  // Warnings are muted and decoding goes on after them; only errors that reach error_exit make
  // decode() return false.
  trap.manager.output_message = [](j_common_ptr) {};
  // Armed before the decompressor is created, so an error in any later call lands here. The zeroed
  // info lets the destroy call cope with a half-made object.
  if (setjmp(trap.jump) != 0) {
    (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Has to sit between reading the header, which sets a default colour space, and starting, which
  // fixes the output format.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
  uint8_t* pixels = grow(target, rowBytes * info.output_height);
  // jpeg_read_scanlines advances output_scanline, which serves as both loop condition and row
  // index.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

BLOCK_FRAME makeBlockFrame(int width, int height, int shift) {
  BLOCK_FRAME frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 3; ++bx) {
      // For example, by 1, bx 2 and shift 1 give (3 + 2 + 1) % 6 = 0, the first colour. The shift
      // must not be negative, or the index could be too.
      const uint8_t* colour = kPalette[(by * 3 + bx + shift) % 6];
      for (int c = 0; c < 3; ++c) {
        frame.block[by][bx][c] = colour[c];
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer scaling spreads the remainder: at width 32 the columns start at x = 0, 11 and 22,
      // so they are 11, 11 and 10 pixels wide.
      const uint8_t* colour = frame.block[y * 2 / height][x * 3 / width];
      for (int c = 0; c < 3; ++c) {
        frame.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = colour[c];
      }
    }
  }
  return frame;
}

// The same seed gives the same bytes on every run.
BYTES makeNoiseFrame(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  BYTES rgb(static_cast<size_t>(width) * height * 3);
  for (uint8_t& byte : rgb) {
    byte = static_cast<uint8_t>(random());
  }
  return rgb;
}

std::vector<ATOM> walkAtoms(const BYTES& file, std::string& problem) {
  std::vector<ATOM> atoms;
  // A message left from an earlier call would stop walk() before its first atom.
  problem.clear();
  walk(file, 0, file.size(), 0, atoms, problem);
  return atoms;
}

uint64_t readBig(const BYTES& bytes, uint64_t at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    // Bytes 00 00 01 02 give 258. at() throws beyond the end; walk() checks for 8 or 16 remaining
    // bytes before it reads a head.
    value = (value << 8) | bytes.at(at + i);
  }
  return value;
}

uint32_t readBig32(const BYTES& bytes, uint64_t at) {
  return static_cast<uint32_t>(readBig(bytes, at, 4));
}

BYTES readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty result, the same as an empty file.
  return BYTES(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  const BYTES bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool decodeJpeg(const uint8_t* data, size_t size, int& width, int& height, BYTES& rgb,
                std::string& problem) {
  char message[JMSG_LENGTH_MAX] = {0};
  // Without captures the lambda converts to the plain function pointer decode() takes; the vector
  // travels through target.
  auto grow = [](void* target, size_t bytes) {
    BYTES* pixels = static_cast<BYTES*>(target);
    pixels->assign(bytes, 0);
    return pixels->data();
  };
  width = height = 0;
  if (!decode(data, size, &width, &height, grow, &rgb, message)) {
    problem = message;
    return false;
  }
  return true;
}

std::string captureStdout(const std::function<void()>& work) {
  // Text buffered earlier must go to the real stdout, not into the capture.
  std::fflush(stdout);
  char name[] = "/tmp/movie_stdout_XXXXXX";
  const int capture = mkstemp(name);
  const int saved = dup(1);
  dup2(capture, 1);
  work();
  // Must come before descriptor 1 is restored, or text still buffered by the work would miss the
  // capture file.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(capture);
  const std::string text = readText(name);
  unlink(name);
  return text;
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH means the current folder.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::string runCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  size_t length;
  while ((length = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, length);
  }
  const int raw = pclose(pipe);
  // A shell ended by a signal has no exit code and reports -1, as a failed popen does.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

std::string writeMovieOf(const std::vector<BLOCK_FRAME>& frames, const std::string& path) {
  QUICKTIME_MOVIE movie;
  for (const BLOCK_FRAME& frame : frames) {
    movie.addFrame(frame.rgb.data(), frame.width, frame.height, 3 * frame.width);
  }
  // Only writeMovie runs under the capture, so anything addFrame prints is not in the returned
  // text.
  return captureStdout([&] { movie.writeMovie(path.c_str()); });
}

std::string probeValue(const std::string& output, const std::string& key) {
  const std::string prefix = key + "=";
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    // Matching from the line's start with the "=" included keeps "width" from matching
    // "coded_width=64". The first matching line wins, and an empty value comes back as "",
    // distinct from a missing key.
    if (line.compare(0, prefix.size(), prefix) == 0) {
      return line.substr(prefix.size());
    }
    if (end == std::string::npos) {
      break;
    }
    at = end + 1;
  }
  return "<missing>";
}

/*
 * Turns the spectra of one or more frames into CSV text and puts it into files. The energy flag
 * picks the formatter, whose text either stands alone as one frame's file or is merged with the
 * other frames' under one header with a leading frame column. A %d in the output name decides
 * between the two when there are several frames. All texts are built before the first goes into
 * the batch that writes them. The folder check is separate and writes nothing.
 */
#include "SPECTRUM_CSV.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "OUTPUT_FILES.h"

std::string energyCsv(const std::vector<ENERGY_BIN>& bins) {
  std::string text = "bin,radius,period,cells,energy,solenoidal,compressive\n";
  // The widest %.12g takes 19 characters (sign, 12 digits, point, e-308), so a whole line stays
  // well below 256.
  char line[256];
  for (const ENERGY_BIN& b : bins) {
    char period[64] = "inf";
    if (!std::isinf(b.period)) {
      std::snprintf(period, sizeof period, "%.12g", b.period);
    }
    std::snprintf(line, sizeof line, "%d,%.12g,%s,%lld,%.12g,%.12g,%.12g\n", b.bin, b.radius,
                  period, b.cells, b.energy, b.solenoidal, b.compressive);
    text += line;
  }
  return text;
}

std::string frameCsv(const FRAME_BINS& frame, bool energy) {
  return energy ? energyCsv(frame.energy) : profileCsv(frame.profile);
}

std::string framesCsv(const std::vector<FRAME_BINS>& frames, bool energy) {
  std::string text;
  for (const FRAME_BINS& frame : frames) {
    const std::string one = frameCsv(frame, energy);
    const size_t headerEnd = one.find('\n') + 1;
    // The first frame supplies the header; the loop below starts past each frame's own.
    if (text.empty()) {
      text = "frame," + one.substr(0, headerEnd);
    }
    const std::string number = std::to_string(frame.frame) + ",";
    // Needs every line to end in a newline, as energyCsv's do, since next is taken from the
    // newline found.
    for (size_t at = headerEnd; at < one.size();) {
      const size_t next = one.find('\n', at) + 1;
      text += number;
      text.append(one, at, next - at);
      at = next;
    }
  }
  return text;
}

namespace {

std::string folderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  // "b.csv" gives ".", "a/b.csv" gives "a", and "/b.csv" gives "/", where the cut would leave an
  // empty name.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

bool checkOutputFolder(const std::string& output, std::string& error) {
  const std::string folder = folderOf(output);
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = " Cannot write " + output + ": there is no folder " + folder;
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = " Cannot write " + output + ": the folder " + folder + " cannot be written into";
    return false;
  }
  return true;
}

namespace {

// Where the first frame number of a name lies: [at, end), the digits of
// its width between.
bool findFrameNumber(const std::string& name, size_t from, size_t& at, size_t& end) {
  // A '%' without digits and a 'd' after it is passed over: "50%_%03d" gives at = 4, end = 8.
  for (at = name.find('%', from); at != std::string::npos; at = name.find('%', at + 1)) {
    end = name.find_first_not_of("0123456789", at + 1);
    if (end != std::string::npos && name[end] == 'd') {
      end++;
      return true;
    }
  }
  return false;
}

}  // namespace

int frameNumbersIn(const std::string& name) {
  int count = 0;
  size_t at = 0, end = 0;
  while (findFrameNumber(name, at, at, end)) {
    count++;
    at = end;
  }
  return count;
}

std::string numberedName(const std::string& name, int frame) {
  size_t at = 0, end = 0;
  if (!findFrameNumber(name, 0, at, end)) {
    return name;
  }
  const std::string conversion = name.substr(at + 1, end - at - 2);  // "04", "5", ""
  const bool zeros = !conversion.empty() && conversion[0] == '0';
  // "f%04d.csv" with frame 7 has at = 1, end = 5 and width 4, giving "f0007.csv"; a longer number
  // is not cut. Reading at most four characters keeps the width below 10000 and stoul in range.
  const size_t width = conversion.empty() ? 0 : std::stoul(conversion.substr(0, 4));
  std::string digits = std::to_string(frame);
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
  }
  return name.substr(0, at) + digits + name.substr(end);
}

bool writeSpectrumFiles(const std::string& output, const std::vector<FRAME_BINS>& results,
                        bool energy, std::string& written, std::string& error) {
  // With two or more numbers the name is used as it stands, since numberedName fills in the first
  // alone.
  const bool numbered = frameNumbersIn(output) == 1;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  if (results.size() == 1 || numbered) {
    for (const FRAME_BINS& r : results) {
      files.emplace_back(numbered ? numberedName(output, r.frame) : output, frameCsv(r, energy));
    }
  } else {
    files.emplace_back(output, framesCsv(results, energy));
  }
  OUTPUT_BATCH batch;
  for (const auto& file : files) {
    if (!batch.addText(file.first, file.second, error)) {
      return false;
    }
  }
  if (!batch.commit(error)) {
    return false;
  }
  written = files.size() == 1 ? files[0].first
                              : std::to_string(files.size()) + " files, " + files[0].first +
                                    " to " + files.back().first;
  return true;
}

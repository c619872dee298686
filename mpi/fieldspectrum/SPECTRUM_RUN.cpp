#include "SPECTRUM_RUN.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "MPI_AGREEMENT.h"
#include "MPI_SHELL_PROFILER.h"
#include "OUTPUT_FILES.h"
#include "REAL_FFT.h"
#include "SPECTRUM_CSV.h"
#include "VECTOR_FIELD.h"
#include "VOLUME_FILE.h"

namespace {

// What a rank holds per cell of a slab it reads: its floats, and the padded
// doubles of FFTW's buffer.
const long long kSlabBytesPerCell = 16;

struct RUN {
  MPI_Comm comm;
  int rank = 0;
  int size = 1;
  const SPECTRUM_OPTIONS& options;
  bool energy() const { return options.kind == SPECTRUM_KIND::ENERGY; }
};

// The input's layout and the frames (or volumes) to work out.
bool chooseFrames(const RUN& run, VOLUME_FILE_LAYOUT& layout, std::vector<int>& frames,
                  std::string& error) {
  const SPECTRUM_OPTIONS& o = run.options;
  if (!describeComponentFiles(o.inputs, layout, error)) {
    return false;
  }
  const std::string& name = o.inputs[0];
  const std::string planes = std::to_string(layout.width) + " x " + std::to_string(layout.height);
  int count = 0;
  if (o.volume) {
    if (layout.volumes == 1 && layout.depth == 1) {
      error = " Cannot take " + name + " as a volume: it holds one 2-D field of " + planes +
              " cells; --volume reads a 3-D dataset (D, H, W) (leave it out for the field's "
              "2-D profile)";
      return false;
    }
    count = layout.volumes;
  } else {
    if (layout.volumes > 1) {
      error = " Cannot take " + name + " as 2-D frames: it holds " +
              std::to_string(layout.volumes) + " volumes of " + std::to_string(layout.depth) +
              " planes (a 4-D array (T, D, H, W)); add --volume";
      return false;
    }
    count = layout.depth;
  }
  const char* what = o.volume ? "volume" : "frame";
  if (o.frame >= count) {
    error = " Cannot read " + name + ": it holds " + std::to_string(count) + " " + what +
            (count == 1 ? "" : "s") + ", and " + what + " " + std::to_string(o.frame) +
            " is not one of them (" + what + "s count from 0)";
    return false;
  }
  frames.clear();
  for (int t = o.frame < 0 ? 0 : o.frame; t < (o.frame < 0 ? count : o.frame + 1); t++) {
    frames.push_back(t);
  }
  return true;
}

// ------------------------------------------------------------ 2-D frames

// The bins of frame f, worked out on this rank alone.
class FRAME_WORK {
 public:
  FRAME_WORK(const RUN& run, const VOLUME_FILE_LAYOUT& layout) : _run(run), _layout(layout) {}

  bool bins(int f, FRAME_BINS& out, std::string& error) {
    std::vector<FIELD_2D> planes;
    for (const std::string& name : _run.options.inputs) {
      FIELD_3D slab;
      VOLUME_READ_OPTIONS read;
      read.bytesPerCell = kSlabBytesPerCell;
      if (!readVolumeSlab(name, _layout, f, f + 1, slab, error, read)) {
        return false;
      }
      planes.push_back(slab.plane(0));
    }
    out.frame = f;
    if (_run.energy()) {
      _vectors.forward(VECTOR_FIELD(planes[0], planes[1]));
      out.energy = energySpectrum(_vectors);
    } else {
      _spectrum.forward(planes[0]);
      out.profile = _profiler.profile(_spectrum);
    }
    return true;
  }

 private:
  const RUN& _run;
  const VOLUME_FILE_LAYOUT& _layout;
  REAL_FFT _spectrum;
  RADIAL_PROFILER _profiler;
  VECTOR_SPECTRUM _vectors;
};

// The frames' bins as bytes: per frame its number, its count of bins, the
// bins themselves (every rank runs the same program on the same machine
// kind, so the bins' bytes mean the same everywhere).
template <typename BIN>
void packBins(int frame, const std::vector<BIN>& bins, std::vector<char>& bytes) {
  static_assert(std::is_trivially_copyable<BIN>::value, "bins travel as bytes");
  const int head[2] = {frame, static_cast<int>(bins.size())};
  const char* h = reinterpret_cast<const char*>(head);
  bytes.insert(bytes.end(), h, h + sizeof head);
  const char* b = reinterpret_cast<const char*>(bins.data());
  bytes.insert(bytes.end(), b, b + bins.size() * sizeof(BIN));
}

template <typename BIN>
size_t unpackBins(const char* at, int& frame, std::vector<BIN>& bins) {
  int head[2];
  std::memcpy(head, at, sizeof head);
  frame = head[0];
  bins.resize(static_cast<size_t>(head[1]));
  std::memcpy(static_cast<void*>(bins.data()), at + sizeof head, bins.size() * sizeof(BIN));
  return sizeof head + bins.size() * sizeof(BIN);
}

// Every rank's frames onto rank 0, in frame order.
std::vector<FRAME_BINS> gatherFrames(const RUN& run, const std::vector<FRAME_BINS>& mine) {
  std::vector<char> bytes;
  for (const FRAME_BINS& f : mine) {
    if (run.energy()) {
      packBins(f.frame, f.energy, bytes);
    } else {
      packBins(f.frame, f.profile, bytes);
    }
  }
  const int length = static_cast<int>(bytes.size());
  std::vector<int> lengths(static_cast<size_t>(run.size)), starts(static_cast<size_t>(run.size));
  MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, run.comm);
  int total = 0;
  for (int r = 0; r < run.size; r++) {
    starts[static_cast<size_t>(r)] = total;
    total += run.rank == 0 ? lengths[static_cast<size_t>(r)] : 0;
  }
  std::vector<char> all(static_cast<size_t>(total));
  MPI_Gatherv(bytes.data(), length, MPI_CHAR, all.data(), lengths.data(), starts.data(), MPI_CHAR,
              0, run.comm);
  std::vector<FRAME_BINS> out;
  for (size_t at = 0; at < all.size();) {
    FRAME_BINS f;
    at += run.energy() ? unpackBins(all.data() + at, f.frame, f.energy)
                       : unpackBins(all.data() + at, f.frame, f.profile);
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(),
            [](const FRAME_BINS& a, const FRAME_BINS& b) { return a.frame < b.frame; });
  return out;
}

bool frameResults(const RUN& run, const VOLUME_FILE_LAYOUT& layout, const std::vector<int>& frames,
                  std::vector<FRAME_BINS>& results, std::string& error) {
  FRAME_WORK work(run, layout);
  std::vector<FRAME_BINS> mine;
  bool ok = true;
  int failed = -1;  // the frame that could not be read
  for (size_t i = static_cast<size_t>(run.rank); ok && i < frames.size();
       i += static_cast<size_t>(run.size)) {
    FRAME_BINS bins;
    ok = work.bins(frames[i], bins, error);
    failed = ok ? -1 : frames[i];
    mine.push_back(std::move(bins));
  }
  if (!agreeOnSuccess(run.comm, ok, error, failed)) {
    return false;
  }
  results = gatherFrames(run, mine);
  return true;
}

// ------------------------------------------------------------ volumes

bool volumeResults(const RUN& run, const VOLUME_FILE_LAYOUT& layout,
                   const std::vector<int>& volumes, std::vector<FRAME_BINS>& results,
                   std::string& error) {
  MPI_SHELL_PROFILER profiler(run.comm, run.options.threads);
  const int w = layout.width, h = layout.height, d = layout.depth;
  const MPI_SLAB slab = profiler.slab(w, h, d);
  const size_t components = run.options.inputs.size();
  for (int t : volumes) {
    std::vector<FIELD_3D> slabs(components);
    bool ok = true;
    // a rank FFTW gives no plane reads nothing
    for (size_t i = 0; ok && slab.depth > 0 && i < components; i++) {
      VOLUME_READ_OPTIONS read;
      read.volume = t;
      read.bytesPerCell = kSlabBytesPerCell * static_cast<long long>(components);
      ok = readVolumeSlab(run.options.inputs[i], layout, slab.z0, slab.z0 + slab.depth, slabs[i],
                          error, read);
    }
    if (!agreeOnSuccess(run.comm, ok, error)) {
      return false;
    }
    FRAME_BINS bins;
    bins.frame = t;
    const bool done = run.energy() ? profiler.energySpectrum(slabs[0], slabs[1], slabs[2], w, h, d,
                                                             bins.energy, error)
                                   : profiler.profile(slabs[0], w, h, d, bins.profile, error);
    if (!done) {
      return false;
    }
    if (run.rank == 0) {
      results.push_back(std::move(bins));
    }
  }
  return true;
}

// ------------------------------------------------------------ the CSV

// On rank 0: one file, a file a frame (a %d in the name), or several
// frames in one file with a frame column; all renamed once all are whole.
bool writeResults(const RUN& run, const std::vector<FRAME_BINS>& results, std::string& written,
                  std::string& error) {
  const std::string& output = run.options.output;
  const bool numbered = frameNumbersIn(output) == 1;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  if (results.size() == 1 || numbered) {
    for (const FRAME_BINS& r : results) {
      files.emplace_back(numbered ? numberedName(output, r.frame) : output,
                         frameCsv(r, run.energy()));
    }
  } else {
    files.emplace_back(output, framesCsv(results, run.energy()));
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

}  // namespace

bool runSpectrum(MPI_Comm comm, const SPECTRUM_OPTIONS& options, std::string& written,
                 std::string& error) {
  RUN run{comm, 0, 1, options};
  MPI_Comm_rank(comm, &run.rank);
  MPI_Comm_size(comm, &run.size);

  VOLUME_FILE_LAYOUT layout;
  std::vector<int> frames;
  bool ok = (run.rank != 0 || checkOutputFolder(options.output, error)) &&
            chooseFrames(run, layout, frames, error);
  if (!agreeOnSuccess(comm, ok, error)) {
    return false;
  }
  std::vector<FRAME_BINS> results;
  if (!(options.volume ? volumeResults(run, layout, frames, results, error)
                       : frameResults(run, layout, frames, results, error))) {
    return false;
  }
  ok = run.rank != 0 || writeResults(run, results, written, error);
  return agreeOnSuccess(comm, ok, error);
}

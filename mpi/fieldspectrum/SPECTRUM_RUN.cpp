/*
 * Computes the spectra of files over the ranks and leaves the writing to rank 0. The ranks first
 * choose the input and agree on it; then either 2-D frames are dealt out, each worked out by one
 * rank and gathered as bytes, or volumes are taken one after another, split into slabs over the
 * ranks. Either way the results end up on rank 0 alone. The ranks agree on success after reading
 * and before the collective work that follows, so a failure on one stops them all together.
 */
#include "SPECTRUM_RUN.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "FILE_SPECTRA.h"
#include "MPI_AGREEMENT.h"
#include "MPI_SHELL_PROFILER.h"
#include "SPECTRUM_CSV.h"
#include "VECTOR_FIELD.h"
#include "VOLUME_CHOICE.h"
#include "VOLUME_FILE.h"

namespace {

// Filled in by position in runSpectrum, so the order of the members matters; options is a
// reference and must outlive the run.
struct RUN {
  MPI_Comm comm;
  int rank = 0;
  int size = 1;
  const SPECTRUM_OPTIONS& options;
  bool energy() const { return options.kind == SPECTRUM_KIND::ENERGY; }
};

// ------------------------------------------------------------ 2-D frames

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

// Undoes packBins for one frame and returns the bytes it used, by which the caller moves on. With
// 4-byte ints a frame of 3 bins takes 8 + 3 * sizeof(BIN) bytes. memcpy is needed because a frame
// may start at an offset that does not suit BIN's alignment.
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
  // Lengths of 100, 40 and 60 bytes give starts 0, 100, 140 and a total of 200. Off rank 0 the
  // total stays 0, so the buffer and the returned list are empty there.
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
  // The bytes arrive rank by rank: frames 0 to 4 over two ranks come as 0, 2, 4, 1, 3.
  std::sort(out.begin(), out.end(),
            [](const FRAME_BINS& a, const FRAME_BINS& b) { return a.frame < b.frame; });
  return out;
}

// Rank r takes entries r, r + size, r + 2 * size and so on of the list. A rank beyond the list's
// end takes none but still joins the agreement and the gather, which are collective.
bool frameResults(const RUN& run, const VOLUME_FILE_LAYOUT& layout, const std::vector<int>& frames,
                  std::vector<FRAME_BINS>& results, std::string& error) {
  // a 2-D frame is worked out whole on this rank alone
  FILE_SPECTRA work(run.options.inputs, layout, false, run.energy());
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
  // One profiler serves all the volumes, which share a size, so its plan is made once.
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
      read.bytesPerCell = kSpectrumBytesPerCell * static_cast<long long>(components);
      ok = readVolumeSlab(run.options.inputs[i], layout, slab.z0, slab.z0 + slab.depth, slabs[i],
                          error, read);
    }
    // The profiler's calls are collective, so a rank whose read failed must not leave the others
    // waiting inside one.
    if (!agreeOnSuccess(run.comm, ok, error)) {
      return false;
    }
    FRAME_BINS bins;
    bins.frame = t;
    const bool done = run.energy() ? profiler.energySpectrum(slabs[0], slabs[1], slabs[2], w, h, d,
                                                             bins.energy, error)
                                   : profiler.profile(slabs[0], w, h, d, bins.profile, error);
    // No agreement is needed here: the profiler returns false on every rank alike.
    if (!done) {
      return false;
    }
    if (run.rank == 0) {
      results.push_back(std::move(bins));
    }
  }
  return true;
}

}  // namespace

bool runSpectrum(MPI_Comm comm, const SPECTRUM_OPTIONS& options, std::string& written,
                 std::string& error) {
  RUN run{comm, 0, 1, options};
  MPI_Comm_rank(comm, &run.rank);
  MPI_Comm_size(comm, &run.size);

  // a CF depth (or a 4-D dataset) makes volumes without --volume, as in the explorer
  VOLUME_FILE_LAYOUT layout;
  std::vector<int> frames;
  bool volume = false;
  // The folder concerns rank 0 alone, as the only writer, and is checked before the long
  // computation; the other ranks go straight to choosing the input.
  bool ok = (run.rank != 0 || checkOutputFolder(options.output, error)) &&
            chooseSpectrumInput(options.inputs[0], options.inputs, options.volume, run.energy(),
                                options.frame, layout, volume, frames, error);
  if (!agreeOnSuccess(comm, ok, error)) {
    return false;
  }
  std::vector<FRAME_BINS> results;
  if (!(volume ? volumeResults(run, layout, frames, results, error)
               : frameResults(run, layout, frames, results, error))) {
    return false;
  }
  // The other ranks hold no results and count as successful; the agreement then carries a failed
  // write to them.
  ok = run.rank != 0 || writeSpectrumFiles(options.output, results, run.energy(), written, error);
  return agreeOnSuccess(comm, ok, error);
}

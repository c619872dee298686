/*
 * Turns a live stream into a CSV of profiles, with every rank moving through the same loop. Rank 0
 * waits for the next step and broadcasts an order, and the ranks act on that order alone, so they
 * reach their collective calls in the same sequence. A volume's planes are scattered and profiled
 * together; for a 2-D step rank 0 does the work and the others go straight to the agreement that
 * closes the turn. Results accumulate on rank 0, whose verdict is broadcast last so that the ranks
 * return the same answer.
 */
#include "SPECTRUM_LIVE.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FIELD_STREAM.h"
#include "MPI_AGREEMENT.h"
#include "MPI_SHELL_PROFILER.h"
#include "OUTPUT_FILES.h"
#include "REAL_FFT.h"
#include "SPECTRUM_CSV.h"

namespace {

// What rank 0 tells the others after each look at the stream.
enum NEXT : int { STEP = 0, DONE = 1, STOPPED = 2 };

// A look at the stream lasts this long at most, so that a stopped rank is
// noticed while no step comes.
constexpr int LOOK_MS = 100;

// Rank 0's side: the stream followed, and why it stopped.
struct FOLLOWER {
  FIELD_STREAM_READER reader;
  FIELD_3D volume;
  long long step = 0;
  std::string stopped;  // the message when a rank stopped

  // The next whole step, or DONE / STOPPED.
  int next(int stallMs) {
    long long skipped = 0;
    for (;;) {
      if (reader.nextVolume(volume, step, skipped, LOOK_MS)) {
        return STEP;
      }
      FIELD_STREAM_READER::STOPPED_WRITER writer;
      const bool rankStopped = reader.stoppedWriter(writer, stallMs);
      if (rankStopped || !reader.alive()) {
        // A step made whole just before the last writer stopped is still
        // there to take.
        if (reader.nextVolume(volume, step, skipped, 0)) {
          return STEP;
        }
        if (rankStopped) {
          stopped = " Stream '" + reader.name() + "': rank " + std::to_string(writer.writer) +
                    " stopped publishing at step " + std::to_string(writer.step) +
                    (writer.gone ? " (its process is gone)" : " (the others went on)");
          return STOPPED;
        }
        // The reader is not alive both after a normal end and after a producer's death; ended()
        // tells the two apart.
        if (!reader.ended()) {
          stopped = " Stream '" + reader.name() + "': its producer died";
          return STOPPED;
        }
        return DONE;
      }
    }
  }
};

// Without a %d the whole table so far is written again; with one, only the newest step's file.
// Needs at least one result, since it reads results.back(), and sets `written` only once the
// commit has succeeded.
bool writeCsv(const SPECTRUM_OPTIONS& options, const std::vector<FRAME_BINS>& results,
              std::string& written, std::string& error) {
  OUTPUT_BATCH batch;
  const bool numbered = frameNumbersIn(options.output) == 1;
  const std::string target =
      numbered ? numberedName(options.output, results.back().frame) : options.output;
  const std::string text = numbered ? frameCsv(results.back(), false) : framesCsv(results, false);
  if (!batch.addText(target, text, error) || !batch.commit(error)) {
    error = " " + error;
    return false;
  }
  written = numbered ? std::to_string(results.size()) + " files, the last " + target
                     : target + " (" + std::to_string(results.size()) + " steps)";
  return true;
}

}  // namespace

bool followLiveSpectrum(MPI_Comm comm, const SPECTRUM_OPTIONS& options, std::string& written,
                        std::string& error) {
  int rank = 0, size = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &size);
  FOLLOWER follower;
  int shape[3] = {0, 0, 0};
  bool ok = rank != 0 ||
            (checkOutputFolder(options.output, error) && follower.reader.open(options.live, error));
  if (!ok && rank == 0 && error[0] != ' ') {
    error = " " + error;
  }
  if (rank == 0 && ok) {
    shape[0] = follower.reader.xRes();
    shape[1] = follower.reader.yRes();
    shape[2] = follower.reader.zRes();
  }
  // Agreed before the shape is broadcast, so that a stream rank 0 could not open ends the call on
  // every rank.
  if (!agreeOnSuccess(comm, ok, error)) {
    return false;
  }
  MPI_Bcast(shape, 3, MPI_INT, 0, comm);
  const int w = shape[0], h = shape[1], d = shape[2];
  const bool volume = d > 1;

  MPI_SHELL_PROFILER profiler(comm, options.threads);
  const MPI_SLAB mine = volume ? profiler.slab(w, h, d) : MPI_SLAB();
  // Counts and displacements for the scatter, in planes, filled on rank 0 alone. 10 planes over 4
  // ranks go in blocks of ceil(10 / 4) = 3: depths 3, 3, 3, 1 and starts 0, 3, 6, 9.
  std::vector<int> depths(static_cast<size_t>(size)), starts(static_cast<size_t>(size));
  MPI_Gather(&mine.depth, 1, MPI_INT, depths.data(), 1, MPI_INT, 0, comm);
  MPI_Gather(&mine.z0, 1, MPI_INT, starts.data(), 1, MPI_INT, 0, comm);
  MPI_Datatype plane;
  MPI_Type_contiguous(w * h, MPI_FLOAT, &plane);
  MPI_Type_commit(&plane);
  FIELD_3D slab;
  if (mine.depth > 0) {
    slab = FIELD_3D(w, h, mine.depth);
  }
  REAL_FFT spectrum;
  RADIAL_PROFILER flat;
  std::vector<FRAME_BINS> results;
  // 10 seconds become 10000 ms; the cap of 1e9 keeps the product within an int.
  const int stallMs = int(std::min(options.stallSeconds * 1000.0, 1e9));
  bool good = true;
  for (;;) {
    long long order[2] = {DONE, 0};
    if (rank == 0) {
      // The limit is tested before the stream is asked: with --steps 3 the loop ends once three
      // results are held, without waiting for a fourth step.
      order[0] =
          options.steps > 0 && int(results.size()) >= options.steps ? DONE : follower.next(stallMs);
      order[1] = follower.step;
    }
    MPI_Bcast(order, 2, MPI_LONG_LONG, 0, comm);
    if (order[0] == STOPPED) {
      error = follower.stopped;
      good = false;
      break;
    }
    if (order[0] == DONE) {
      break;
    }
    FRAME_BINS bins;
    bins.frame = int(order[1]);
    if (volume) {
      // A rank with no planes still takes part, with a null buffer and a count of 0, since the
      // scatter is collective.
      MPI_Scatterv(rank == 0 ? follower.volume.data() : nullptr, depths.data(), starts.data(),
                   plane, mine.depth > 0 ? slab.data() : nullptr, mine.depth, plane, 0, comm);
      if (!profiler.profile(slab, w, h, d, bins.profile, error)) {
        good = false;
        break;
      }
    } else if (rank == 0) {
      spectrum.forward(follower.volume.plane(0));
      bins.profile = flat.profile(spectrum);
    }
    bool wrote = true;
    if (rank == 0) {
      results.push_back(std::move(bins));
      wrote = writeCsv(options, results, written, error);
    }
    // A failed write on rank 0 must end the loop everywhere, or the others would wait for an order
    // that never comes.
    if (!agreeOnSuccess(comm, wrote, error)) {
      good = false;
      break;
    }
  }
  MPI_Type_free(&plane);
  if (good && rank == 0 && results.empty()) {
    error = " Stream '" + options.live + "' ended before any whole step came";
    good = false;
  }
  if (!good && rank == 0 && !results.empty()) {
    error += "; " + options.output + " holds the steps to " + std::to_string(results.back().frame);
  }
  // Only rank 0 can see that no step came, so its verdict replaces the others' own.
  int fine = good ? 1 : 0;
  MPI_Bcast(&fine, 1, MPI_INT, 0, comm);
  return fine == 1;
}

// A simulation's stand-in for the live link under MPI: each rank publishes
// its slab of a frame through MPI_FIELD_PUBLISHER, cell c of the frame at
// step s holding slabPattern(rank, s, c) (slab_pattern.h), so that a reader
// can tell each cell's rank and step. The ranks keep in step (a barrier a
// step), so what a reader finds is known.
//
//   slab_publisher NAME WxH[xD] STEPS [--route shared|gather]
//                  [--stop RANK AFTER [--die]] [--hold] [--pace]
//
// --stop: RANK publishes no step past AFTER (with --die it kills itself
// once the others have published AFTER + 1). --hold: rank 0 waits for its
// standard input to close before the stream ends. --pace: each step waits
// for a line on rank 0's standard input (its end ends the steps). Rank 0 prints
// "publishing NAME" once every rank joined, "published N" at the end.
#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MPI_FIELD_PUBLISHER.h"
#include "slab_pattern.h"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (argc < 4) {
    if (rank == 0) {
      std::fprintf(stderr, "usage: slab_publisher NAME WxH[xD] STEPS [options]\n");
    }
    MPI_Finalize();
    return 2;
  }
  const std::string name = argv[1];
  int w = 0, h = 0, d = 1;
  if (std::sscanf(argv[2], "%dx%dx%d", &w, &h, &d) < 2) {
    MPI_Finalize();
    return 2;
  }
  const int steps = std::atoi(argv[3]);
  MPI_FIELD_PUBLISHER::ROUTE route = MPI_FIELD_PUBLISHER::ROUTE::AUTOMATIC;
  int stopRank = -1, stopAfter = 0;
  bool die = false, hold = false, pace = false;
  for (int i = 4; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--route" && i + 1 < argc) {
      const std::string which = argv[++i];
      route = which == "gather" ? MPI_FIELD_PUBLISHER::ROUTE::GATHER
                                : MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY;
    } else if (arg == "--stop" && i + 2 < argc) {
      stopRank = std::atoi(argv[++i]);
      stopAfter = std::atoi(argv[++i]);
    } else if (arg == "--die") {
      die = true;
    } else if (arg == "--hold") {
      hold = true;
    } else if (arg == "--pace") {
      pace = true;
    }
  }
  int status = 0;
  {
    const SLAB_SHARE share = slabShare(w, h, d, size, rank);
    MPI_FIELD_PUBLISHER publisher(MPI_COMM_WORLD);
    std::string error;
    if (!publisher.open(name, w, h, d, share.first, share.count, error, route)) {
      if (rank == 0) {
        std::fprintf(stderr, "slab_publisher: %s\n", error.c_str());
      }
      status = 1;
    } else {
      if (rank == 0) {
        std::printf("publishing %s\n", name.c_str());
        std::fflush(stdout);
      }
      const long long line = d == 1 ? w : (long long)w * h;
      std::vector<float> slab(size_t(line * share.count) + 1);
      for (int s = 1; s <= steps; s++) {
        if (pace) {
          char buffer[256];
          int go = rank != 0 || std::fgets(buffer, sizeof buffer, stdin) != nullptr;
          MPI_Bcast(&go, 1, MPI_INT, 0, MPI_COMM_WORLD);
          if (!go) {
            break;
          }
        }
        if (rank == stopRank && die && s == stopAfter + 2) {
          raise(SIGKILL);
        }
        if (rank != stopRank || s <= stopAfter) {
          for (long long c = 0; c < line * share.count; c++) {
            slab[size_t(c)] = slabPattern(rank, s, share.first * line + c);
          }
          publisher.publish(slab.data());
        }
        MPI_Barrier(MPI_COMM_WORLD);
      }
      if (rank == 0) {
        std::printf("published %d\n", steps);
        std::fflush(stdout);
        if (hold) {
          char buffer[256];
          while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
          }
        }
      }
    }
  }
  MPI_Finalize();
  return status;
}

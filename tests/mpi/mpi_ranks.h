// This process's rank in MPI_COMM_WORLD and the number of ranks, for the
// MPI tests' tables.
#ifndef MPI_RANKS_H
#define MPI_RANKS_H

#include <mpi.h>

inline int rankOf() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

inline int ranks() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

#endif

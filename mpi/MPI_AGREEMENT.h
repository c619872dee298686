// A collective agreement on failure, for the ranks of an MPI run that check
// their own part (a slab read, a size handed in) and must stop together
// rather than leave the others waiting in the next collective call: every
// rank says whether it succeeded, and every rank learns whether all did and,
// if not, the message of the lowest rank that failed.
#ifndef MPI_AGREEMENT_H
#define MPI_AGREEMENT_H

#include <mpi.h>

#include <string>

// Collective over `comm`. True on every rank when `ok` is true on every
// rank; otherwise false on every rank, with `message` replaced on each by
// the message of the failure of least `order` (of the lowest rank among
// equals; by default a rank's order is its rank): the ranks that work on
// frames of their own give the frame, so that the message is the first
// frame's whatever the number of ranks.
bool agreeOnSuccess(MPI_Comm comm, bool ok, std::string& message, int order = -1);

#endif

#include "MPI_AGREEMENT.h"

#include <climits>

bool agreeOnSuccess(MPI_Comm comm, bool ok, std::string& message, int order) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  // (order, rank) pairs: the least order wins, then the least rank
  const int mine[2] = {ok ? INT_MAX : order < 0 ? rank : order, rank};
  int least[2] = {INT_MAX, INT_MAX};
  MPI_Allreduce(mine, least, 1, MPI_2INT, MPI_MINLOC, comm);
  if (least[0] == INT_MAX) {
    return true;
  }
  const int first = least[1];
  // the failing rank's message goes to every rank, its length first
  int length = rank == first ? static_cast<int>(message.size()) : 0;
  MPI_Bcast(&length, 1, MPI_INT, first, comm);
  std::string text = rank == first ? message : std::string(static_cast<size_t>(length), '\0');
  if (length > 0) {
    MPI_Bcast(&text[0], length, MPI_CHAR, first, comm);
  }
  message = text;
  return false;
}

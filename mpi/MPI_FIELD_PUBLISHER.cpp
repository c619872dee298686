/*
 * Validation and creation are kept apart here. open() first gathers every rank's sizes and slab,
 * so all ranks judge the same data and reach the same verdict without talking again; creating or
 * joining the stream can fail on one rank alone, so those steps go through agreeOnSuccess.
 * Afterwards publish() follows the route chosen. An open publisher is known by _stream or _line:
 * the shared route sets _stream on every rank, the gather route sets _line on every rank and
 * _stream on rank 0 only.
 */
#include "MPI_FIELD_PUBLISHER.h"

#include <algorithm>
#include <numeric>

#include "MPI_AGREEMENT.h"

namespace {

// One rank's range of lines, a line being a z plane, or a y row when zRes is 1. A count of 0 is
// allowed.
struct SLAB_CLAIM {
  int first;
  int count;
  int rank;
};

// The same message on every rank, from the claims every rank has: each
// claim within the frame, together covering every line once.
bool checkClaims(std::vector<SLAB_CLAIM> claims, int lines, bool rows, std::string& error) {
  const std::string what = rows ? "rows" : "planes";
  const std::string of = " of a frame of " + std::to_string(lines) + " " + what;
  // `end` is exclusive but printed inclusive: first 4 and end 8 give "4 to 7".
  auto span = [&](int first, long long end) {
    return what + " " + std::to_string(first) + " to " + std::to_string(end - 1);
  };
  // The sum is taken in long long, so a first near INT_MAX cannot wrap negative and pass.
  for (const SLAB_CLAIM& c : claims) {
    if (c.first < 0 || c.count < 0 || (long long)c.first + c.count > lines) {
      error = "rank " + std::to_string(c.rank) + " holds " +
              span(c.first, (long long)c.first + c.count) + ", not " + what + of;
      return false;
    }
  }
  std::stable_sort(claims.begin(), claims.end(),
                   [](const SLAB_CLAIM& a, const SLAB_CLAIM& b) { return a.first < b.first; });
  long long covered = 0;
  int last = -1;
  for (const SLAB_CLAIM& c : claims) {
    // An empty claim lying inside another rank's range would otherwise be reported as an overlap.
    if (c.count == 0) {
      continue;
    }
    if (c.first < covered) {
      error = "rank " + std::to_string(c.rank) + "'s " +
              span(c.first, (long long)c.first + c.count) + " overlap rank " +
              std::to_string(last) + "'s";
      return false;
    }
    if (c.first > covered) {
      error = span(int(covered), c.first) + of + " belong to no rank";
      return false;
    }
    covered = (long long)c.first + c.count;
    last = c.rank;
  }
  if (covered < lines) {
    error = span(int(covered), lines) + of + " belong to no rank";
    return false;
  }
  return true;
}

// Every rank must get the same answer, because the two routes make different collective calls.
bool allOnOneMachine(MPI_Comm comm, int size) {
  MPI_Comm local;
  MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local);
  int localSize = 0;
  MPI_Comm_size(local, &localSize);
  MPI_Comm_free(&local);
  int one = localSize == size ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &one, 1, MPI_INT, MPI_MIN, comm);
  return one == 1;
}

}  // namespace

MPI_FIELD_PUBLISHER::MPI_FIELD_PUBLISHER(MPI_Comm comm) : _comm(comm) {
  MPI_Comm_rank(comm, &_rank);
  MPI_Comm_size(comm, &_size);
}

// After open(), whether it succeeded or failed, this condition is the same on all ranks, so none
// enters the barrier alone.
MPI_FIELD_PUBLISHER::~MPI_FIELD_PUBLISHER() {
  if (_stream != nullptr || _line != MPI_DATATYPE_NULL) {
    MPI_Barrier(_comm);
  }
  _stream.reset();
  if (_line != MPI_DATATYPE_NULL) {
    MPI_Type_free(&_line);
  }
}

bool MPI_FIELD_PUBLISHER::open(const std::string& name, int xRes, int yRes, int zRes, int first,
                               int count, std::string& error, ROUTE route) {
  const int mine[5] = {xRes, yRes, zRes, first, count};
  std::vector<int> all(static_cast<size_t>(5 * _size));
  MPI_Allgather(mine, 5, MPI_INT, all.data(), 5, MPI_INT, _comm);
  std::vector<SLAB_CLAIM> claims;
  // Tested after the gather, so a second open() still takes part in the collective call.
  bool ok = _stream == nullptr && _line == MPI_DATATYPE_NULL;
  if (!ok) {
    error = "stream '" + name + "': this publisher is already open";
  }
  for (int r = 0; ok && r < _size; r++) {
    const int* theirs = all.data() + 5 * r;
    if (theirs[0] != all[0] || theirs[1] != all[1] || theirs[2] != all[2]) {
      error = "stream '" + name + "': rank " + std::to_string(r) + " opens it of " +
              std::to_string(theirs[0]) + " x " + std::to_string(theirs[1]) + " x " +
              std::to_string(theirs[2]) + " cells, rank 0 of " + std::to_string(all[0]) + " x " +
              std::to_string(all[1]) + " x " + std::to_string(all[2]);
      ok = false;
    }
    claims.push_back({theirs[3], theirs[4], r});
  }
  if (ok && (xRes < 1 || yRes < 1 || zRes < 1)) {
    error = "stream '" + name + "': a frame of " + std::to_string(xRes) + " x " +
            std::to_string(yRes) + " x " + std::to_string(zRes) + " cells is not possible";
    ok = false;
  }
  const bool rows = zRes == 1;
  if (ok && !checkClaims(claims, rows ? yRes : zRes, rows, error)) {
    error = "stream '" + name + "': " + error;
    ok = false;
  }
  if (!ok) {
    return false;  // every rank found the same from the same claims
  }
  if (route == ROUTE::AUTOMATIC) {
    route = allOnOneMachine(_comm, _size) ? ROUTE::SHARED_MEMORY : ROUTE::GATHER;
  }
  _lineCells = rows ? xRes : (long long)xRes * yRes;
  const int lines = rows ? yRes : zRes;
  auto stream = std::make_unique<FIELD_SLAB_STREAM>();
  if (route == ROUTE::SHARED_MEMORY) {
    // Ranks other than 0 report success here. The agreement also sets the order: no rank leaves
    // it, and so none joins, before rank 0 has created the stream.
    ok = _rank != 0 || stream->create(name, xRes, yRes, zRes, _size, first, count, error);
    unsigned long long generation = stream->generation();
    if (!agreeOnSuccess(_comm, ok, error)) {
      return false;
    }
    MPI_Bcast(&generation, 1, MPI_UNSIGNED_LONG_LONG, 0, _comm);
    ok = _rank == 0 || stream->join(name, generation, _rank, first, count, error);
    if (!agreeOnSuccess(_comm, ok, error)) {
      return false;
    }
  } else {
    ok = _rank != 0 || stream->create(name, xRes, yRes, zRes, 1, 0, lines, error);
    if (!agreeOnSuccess(_comm, ok, error)) {
      return false;
    }
    if (_rank != 0) {
      stream.reset();
    }
    // Counting in lines keeps the gather's counts and offsets within int: 2048 x 2048 x 1024
    // floats pass it, 1024 planes do not.
    MPI_Type_contiguous(int(_lineCells), MPI_FLOAT, &_line);
    MPI_Type_commit(&_line);
    if (_rank == 0) {
      _counts.resize(static_cast<size_t>(_size));
      _firsts.resize(static_cast<size_t>(_size));
      for (const SLAB_CLAIM& c : claims) {
        _counts[static_cast<size_t>(c.rank)] = c.count;
        _firsts[static_cast<size_t>(c.rank)] = c.first;
      }
      _frame.assign(static_cast<size_t>(_lineCells * lines), 0.0f);
    }
  }
  // Members are set only once everything has succeeded, so a failed open() can be tried again.
  _stream = std::move(stream);
  _route = route;
  _count = count;
  _steps = 0;
  return true;
}

long long MPI_FIELD_PUBLISHER::publish(const float* slab) {
  if (_route == ROUTE::SHARED_MEMORY) {
    if (_stream == nullptr) {
      return 0;
    }
    const long long step = _stream->publish(slab);
    _steps = _stream->steps();
    return step;
  }
  if (_line == MPI_DATATYPE_NULL) {
    return 0;
  }
  // Rank r's lines land at line _firsts[r] of the frame. MPI reads the receive arguments on rank 0
  // only, so the vectors may stay empty elsewhere.
  MPI_Gatherv(slab, _count, _line, _frame.data(), _counts.data(), _firsts.data(), _line, 0, _comm);
  if (_rank == 0) {
    _stream->publish(_frame.data());
  }
  return ++_steps;
}

// MPI_FIELD_PUBLISHER: the live link (FIELD_STREAM.h) of a simulation that
// runs under MPI and holds its field as slabs, a slab a rank: planes
// z0..z1 of a W x H x D volume, or rows y0..y1 of a 2-D field (D = 1). One
// collective open(), then one publish() a rank per output step; readers
// (fieldexplorer --live NAME, fieldspectrum --live NAME, FIELD_STREAM_READER)
// follow the assembled field.
//
// Two routes. With every rank on one machine (the usual case, and the one
// chosen unless asked otherwise), the ranks write one shared stream of
// slabs (FIELD_SLAB_STREAM.h): rank 0 makes it, each rank writes its slab
// into the shared frame at its offset, a step is whole once every rank
// wrote it, publish() is not collective and never waits, and a reader tells
// which rank stopped when one dies or falls behind. With ranks on several
// machines, shared memory cannot reach them: rank 0 gathers the slabs with
// MPI (MPI_Gatherv, a collective publish()) and publishes the whole field
// alone; a rank that stops then stops the run, as any MPI collective does.
//
// Every rank's slab is checked in open(), which fails on every rank with
// the same message unless the slabs tile the field exactly.
#ifndef MPI_FIELD_PUBLISHER_H
#define MPI_FIELD_PUBLISHER_H

#include <mpi.h>

#include <memory>
#include <string>
#include <vector>

#include "FIELD_SLAB_STREAM.h"

class MPI_FIELD_PUBLISHER {
 public:
  enum class ROUTE { AUTOMATIC, SHARED_MEMORY, GATHER };

  explicit MPI_FIELD_PUBLISHER(MPI_Comm comm);
  // Collective, before MPI_Finalize: every rank has published its last step
  // before rank 0 ends the stream.
  ~MPI_FIELD_PUBLISHER();
  MPI_FIELD_PUBLISHER(const MPI_FIELD_PUBLISHER&) = delete;
  MPI_FIELD_PUBLISHER& operator=(const MPI_FIELD_PUBLISHER&) = delete;

  // Collective. Opens stream `name` of xRes x yRes x zRes frames, this
  // rank holding `count` planes (rows when zRes is 1) from `first`. False
  // on every rank, with one message, when any rank's slab is wrong, the
  // slabs do not tile the field, or the stream cannot be made.
  bool open(const std::string& name, int xRes, int yRes, int zRes, int first, int count,
            std::string& error, ROUTE route = ROUTE::AUTOMATIC);

  // Publishes this rank's slab of the next step (count x xRes (x yRes)
  // floats). The step's number when written, 0 when skipped (a rank a
  // round of slots ahead of the slowest one, on the shared route). On the
  // gather route every rank calls it, and it returns the step on each.
  long long publish(const float* slab);

  ROUTE route() const { return _route; }
  long long steps() const { return _steps; }

 private:
  MPI_Comm _comm;
  int _rank = 0;
  int _size = 1;
  ROUTE _route = ROUTE::AUTOMATIC;
  long long _lineCells = 0;
  int _count = 0;
  long long _steps = 0;
  std::unique_ptr<FIELD_SLAB_STREAM> _stream;
  // The gather route: each rank's lines, and rank 0's whole frame.
  std::vector<int> _counts;
  std::vector<int> _firsts;
  std::vector<float> _frame;
  MPI_Datatype _line = MPI_DATATYPE_NULL;
};

#endif

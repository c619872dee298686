// MPI_SHELL_PROFILER: the shell profile of a volume (SHELL_PROFILE.h) and
// the kinetic energy spectrum of a vector field with its solenoidal and
// compressive parts (VECTOR_SPECTRUM.h), for a program that runs under MPI
// and holds its volume in memory as slabs of planes, a slab a rank: one
// collective call per output step, no file written, and on rank 0 the bins
// of shellProfile and energySpectrum of the whole volume, equal to rounding.
//
// The transform is FFTW's MPI real-to-complex transform of the C-ordered
// D x H x W array that a FIELD_3D's layout is. Each rank holds the planes
// of z that FFTW's MPI interface gives it (its transposed local size) (slab(): blocks of
// ceil(D / P) planes, so the last ranks may hold fewer, or none). The
// transform ends transposed (FFTW_MPI_TRANSPOSED_OUT skips the transpose
// back): each rank then holds the half spectrum's elements of its own planes
// of l (along y), every m and k, and puts them into their shells where they
// lie, with VOLUME_FREQUENCIES' shells and weights (interior planes of k
// count twice, k = 0 and k = W / 2 once), summed in double. The sums are
// reduced once a call to rank 0 (MPI_Reduce); the cells of every shell,
// counted in 64 bits, depend on the size alone, and are reduced once a size.
//
// Plans and buffers are made at the first call of a size and kept while it
// stays. FFTW runs `threads` threads a rank (1 by default: a rank a core is
// MPI's way); the binning runs on the calling thread, which must be the
// thread that calls MPI.
#ifndef MPI_SHELL_PROFILER_H
#define MPI_SHELL_PROFILER_H

#include <mpi.h>

#include <memory>
#include <string>
#include <vector>

#include "FIELD_3D.h"
#include "RADIAL_PROFILE.h"
#include "VECTOR_SPECTRUM.h"
#include "VOLUME_FREQUENCY.h"

// The planes [z0, z0 + depth) of a volume that a rank holds.
struct MPI_SLAB {
  int z0 = 0;
  int depth = 0;
};

class MPI_SHELL_PROFILER {
 public:
  // Every rank of `comm` makes one; MPI must be initialised (FFTW's MPI
  // part is, once a process, here).
  explicit MPI_SHELL_PROFILER(MPI_Comm comm, int threads = 1);
  ~MPI_SHELL_PROFILER();
  MPI_SHELL_PROFILER(const MPI_SHELL_PROFILER&) = delete;
  MPI_SHELL_PROFILER& operator=(const MPI_SHELL_PROFILER&) = delete;

  // The planes this rank holds of a W x H x D volume. Every rank asks with
  // the same size.
  MPI_SLAB slab(int xRes, int yRes, int zRes) const;

  // Collective: every rank calls it with the same size and cell size and
  // its own slab (W x H x slab().depth cells, plane z of it plane
  // slab().z0 + z of the volume; an empty FIELD_3D where it holds none). On
  // rank 0 `bins` gets the shells of shellProfile; the others get none.
  // False on every rank, with the same message, when a size, the cell size
  // or any rank's slab is wrong; nothing is transformed then.
  bool profile(const FIELD_3D& slab, int xRes, int yRes, int zRes, std::vector<PROFILE_BIN>& bins,
               std::string& error, const CELL_SIZE& cell = CELL_SIZE());

  // The same for the energy spectrum of the vector field (u, v, w), each
  // component a slab as above, u along x, v along y, w along z.
  bool energySpectrum(const FIELD_3D& u, const FIELD_3D& v, const FIELD_3D& w, int xRes, int yRes,
                      int zRes, std::vector<ENERGY_BIN>& bins, std::string& error,
                      const CELL_SIZE& cell = CELL_SIZE());

 private:
  struct PLAN;
  // Checks the call on every rank, then transforms the slabs into the
  // plan's buffers.
  bool transform(const std::vector<const FIELD_3D*>& slabs, int xRes, int yRes, int zRes,
                 const CELL_SIZE& cell, std::string& error);
  // Bins the elements this rank holds of the transformed buffers with
  // add(index, k, l, m, weight, shellSums), VALUES sums a shell, and
  // reduces the sums into `sums` on rank 0; counts the shells' cells there
  // too at the first call of a size and cell size.
  template <int VALUES, typename ADD>
  void reduceShells(const VOLUME_FREQUENCIES& f, const CELL_SIZE& cell, std::vector<double>& sums,
                    const ADD& add);

  MPI_Comm _comm;
  int _rank = 0;
  int _threads = 1;
  std::unique_ptr<PLAN> _plan;
};

#endif

/*
 * Sums the Fourier spectrum of a volume, spread over the ranks as z slabs, into shells. Both
 * public analyses run the same path: transform() checks the slabs and leaves their spectra in the
 * buffers of _plan, reduceShells() adds each rank's elements into local shell sums and reduces
 * them to rank 0, and rank 0 alone turns the totals into bins. The plan, its buffers and the shell
 * cell counts stay in _plan for later calls of the same size. The analyses are collective, so
 * every rank must make the same calls in the same order.
 */
#include "MPI_SHELL_PROFILER.h"

#include <fftw3-mpi.h>

#include <complex>
#include <cstddef>

#include "MPI_AGREEMENT.h"
#include "SHELL_PROFILE.h"

namespace {

// FFTW's MPI part, made ready once a process: its threads first, as FFTW asks.
void initialiseFftwMpi() {
  // A static local runs this once, however many profilers are made.
  static const bool ready = [] {
    fftw_init_threads();
    fftw_mpi_init();
    return true;
  }();
  (void)ready;
}

// FFTW's split of a W x H x D volume: z planes in, y planes of the
// transposed half spectrum out, and the complex elements a rank allocates.
struct FFTW_SPLIT {
  // Counted in complex elements, and possibly more than the slab itself holds, since the transpose
  // needs room; buffers are therefore sized from this and not from depth.
  ptrdiff_t elements = 0;
  ptrdiff_t z0 = 0, depth = 0;
  ptrdiff_t y0 = 0, height = 0;
};

// FFTW takes the slowest axis first, hence z, y, x. Real input needs only xRes / 2 + 1 elements
// along x: 5 for a width of 8.
FFTW_SPLIT splitOf(MPI_Comm comm, int xRes, int yRes, int zRes) {
  FFTW_SPLIT s;
  s.elements = fftw_mpi_local_size_3d_transposed(zRes, yRes, xRes / 2 + 1, comm, &s.depth, &s.z0,
                                                 &s.height, &s.y0);
  return s;
}

// Adds the elements this rank holds of the transposed half spectrum, rows
// [y0, y0 + height) of l, each at ((l - y0) * D + m) * halfWidth + k, into
// their shells' VALUES sums: add(index, k, l, m, weight, shellSums). With
// `cells`, counts each shell's cells too. The squared radius is summed as
// SHELL_PASS sums it, so an element falls into the same shell.
template <int VALUES, typename ADD>
void addLocalShells(const VOLUME_FREQUENCIES& f, int y0, int height, std::vector<double>& sums,
                    std::vector<long long>* cells, const ADD& add) {
  const int width = f.halfWidth();
  const int depth = f.zRes();
  std::vector<double> squares(static_cast<size_t>(width));
  for (int k = 0; k < width; k++) {
    squares[static_cast<size_t>(k)] = f.fx(k) * f.fx(k);
  }
  // r is the row in this rank's buffer and l the row in the whole spectrum: positions come from r,
  // frequencies from l. With y0 = 4, r = 1 reads the second stored row at the frequency of row 5.
  for (int r = 0; r < height; r++) {
    const int l = y0 + r;
    const double y = f.fy(l);
    const double y2 = y * y;
    for (int m = 0; m < depth; m++) {
      const double z = f.fz(m);
      const double z2 = z * z;
      const long long row = (static_cast<long long>(r) * depth + m) * width;
      for (int k = 0; k < width; k++) {
        const int b = f.shellOf(squares[static_cast<size_t>(k)] + y2 + z2);
        const double weight = f.weight(k);
        if (cells != nullptr) {
          (*cells)[static_cast<size_t>(b)] += static_cast<long long>(weight);
        }
        // Shell b owns VALUES neighbouring sums: with 3 values, shell 4 has sums 12 to 14.
        add(row + k, k, l, m, weight, sums.data() + static_cast<size_t>(VALUES) * b);
      }
    }
  }
}

std::string sizeText(int w, int h, int d) {
  return std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(d);
}

}  // namespace

// What is kept for one volume size. Replacing it also drops the cell counts, which hold for that
// size only.
struct MPI_SHELL_PROFILER::PLAN {
  int xRes = 0, yRes = 0, zRes = 0;
  FFTW_SPLIT split;
  std::vector<double*> buffers;  // in place: the padded cells, then the half spectrum
  fftw_plan plan = nullptr;
  // the shells' cells on rank 0, for the cell size they were counted with
  bool counted = false;
  CELL_SIZE countedCell;
  std::vector<long long> cells;

  ~PLAN() {
    if (plan != nullptr) {
      fftw_destroy_plan(plan);
    }
    for (double* buffer : buffers) {
      fftw_free(buffer);
    }
  }
  // The transform is in place, so the doubles are read as complex pairs: element i lies in doubles
  // 2i and 2i + 1.
  const std::complex<double>* half(int i) const {
    return reinterpret_cast<const std::complex<double>*>(buffers[static_cast<size_t>(i)]);
  }
};

MPI_SHELL_PROFILER::MPI_SHELL_PROFILER(MPI_Comm comm, int threads)
    : _comm(comm), _threads(threads < 1 ? 1 : threads) {
  initialiseFftwMpi();
  MPI_Comm_rank(comm, &_rank);
}

// Defaulted here, where PLAN is a complete type, as destroying _plan requires.
MPI_SHELL_PROFILER::~MPI_SHELL_PROFILER() = default;

// The same split that transform() checks against. With fewer planes than ranks, some ranks get a
// depth of 0.
MPI_SLAB MPI_SHELL_PROFILER::slab(int xRes, int yRes, int zRes) const {
  const FFTW_SPLIT s = splitOf(_comm, xRes, yRes, zRes);
  MPI_SLAB out;
  out.z0 = static_cast<int>(s.z0);
  out.depth = static_cast<int>(s.depth);
  return out;
}

// Leaves the spectrum of slabs[i] in _plan->half(i), overwriting the previous call's. Each early
// return is taken by all ranks together, with the same error text.
bool MPI_SHELL_PROFILER::transform(const std::vector<const FIELD_3D*>& slabs, int xRes, int yRes,
                                   int zRes, const CELL_SIZE& cell, std::string& error) {
  // the same size on every rank, or no rank plans: FFTW's planner would
  // wait for ranks planning another size
  const int mine[6] = {xRes, yRes, zRes, -xRes, -yRes, -zRes};
  // The maximum of the negated sizes is minus the least size, so one reduction finds both ends.
  // Widths 64 and 32 give most[0] = 64 and most[3] = -32; 64 differs from 32, so the call fails.
  int most[6];
  MPI_Allreduce(mine, most, 6, MPI_INT, MPI_MAX, _comm);
  if (most[0] != -most[3] || most[1] != -most[4] || most[2] != -most[5]) {
    error = "the ranks ask for volumes of different sizes (from " +
            sizeText(-most[3], -most[4], -most[5]) + " to " + sizeText(most[0], most[1], most[2]) +
            ")";
    return false;
  }
  bool ok = true;
  if (xRes < 1 || yRes < 1 || zRes < 1) {
    error = "a volume of " + sizeText(xRes, yRes, zRes) + " cells has no cells";
    ok = false;
  } else if (!checkCellSize(cell, error)) {
    ok = false;
  }
  FFTW_SPLIT split;
  if (ok) {
    split = splitOf(_comm, xRes, yRes, zRes);
    for (const FIELD_3D* s : slabs) {
      // A rank whose share is no plane may hand in a wholly empty field or any field without
      // planes.
      const bool empty = s->xRes() == 0 && s->yRes() == 0 && s->zRes() == 0;
      const bool fits = split.depth == 0
                            ? empty || s->zRes() == 0
                            : s->xRes() == xRes && s->yRes() == yRes && s->zRes() == split.depth;
      if (!fits) {
        const std::string share =
            split.depth == 0 ? std::string("no plane")
                             : "planes " + std::to_string(split.z0) + " to " +
                                   std::to_string(split.z0 + split.depth - 1) + ", " +
                                   sizeText(xRes, yRes, static_cast<int>(split.depth)) + " cells";
        error = "rank " + std::to_string(_rank) + " holds a slab of " +
                sizeText(s->xRes(), s->yRes(), s->zRes()) + " cells, but its share of the " +
                sizeText(xRes, yRes, zRes) + " volume is " + share;
        ok = false;
        break;
      }
    }
  }
  // Agreed before planning: a rank returning alone would leave the others waiting inside FFTW.
  if (!agreeOnSuccess(_comm, ok, error)) {
    return false;
  }

  // Spare buffers do no harm. profile() makes one, a following energySpectrum() needs three and
  // rebuilds, and the next profile() of that size reuses the plan.
  if (!_plan || _plan->xRes != xRes || _plan->yRes != yRes || _plan->zRes != zRes ||
      _plan->buffers.size() < slabs.size()) {
    _plan.reset(new PLAN);
    _plan->xRes = xRes;
    _plan->yRes = yRes;
    _plan->zRes = zRes;
    _plan->split = split;
    // a rank holding nothing still hands FFTW a buffer
    const size_t doubles = 2 * static_cast<size_t>(split.elements > 0 ? split.elements : 1);
    // All buffers come from FFTW's allocator, so they share the alignment that running one plan on
    // each of them needs.
    for (size_t i = 0; i < slabs.size(); i++) {
      _plan->buffers.push_back(fftw_alloc_real(doubles));
    }
    // The thread count applies to plans made after this call.
    fftw_plan_with_nthreads(_threads);
    double* first = _plan->buffers[0];
    // Transposed output spares FFTW the transpose back to z slabs; addLocalShells() relies on that
    // layout.
    _plan->plan =
        fftw_mpi_plan_dft_r2c_3d(zRes, yRes, xRes, first, reinterpret_cast<fftw_complex*>(first),
                                 _comm, FFTW_ESTIMATE | FFTW_MPI_TRANSPOSED_OUT);
    const bool planned = _plan->plan != nullptr;
    if (!planned) {
      error =
          "FFTW could not plan the MPI transform of a " + sizeText(xRes, yRes, zRes) + " volume";
    }
    if (!agreeOnSuccess(_comm, planned, error)) {
      // Dropped, so that a later call does not find a PLAN of the right size without a plan in it.
      _plan.reset();
      return false;
    }
  }
  // the cells into the padded rows of 2 (W / 2 + 1) doubles, then in place
  const size_t padded = 2 * static_cast<size_t>(xRes / 2 + 1);
  for (size_t i = 0; i < slabs.size(); i++) {
    const FIELD_3D& s = *slabs[i];
    double* buffer = _plan->buffers[i];
    const long long rows = static_cast<long long>(yRes) * split.depth;
    // For xRes = 8 a padded row has 10 doubles: row 3 is read from float 24 and written from
    // double 30, its last two doubles left unset as padding.
    for (long long r = 0; r < rows; r++) {
      const float* from = s.data() + r * xRes;
      double* to = buffer + static_cast<size_t>(r) * padded;
      for (int x = 0; x < xRes; x++) {
        to[x] = from[x];
      }
    }
    // Run even by a rank with no rows, because the transform is collective.
    fftw_mpi_execute_dft_r2c(_plan->plan, buffer, reinterpret_cast<fftw_complex*>(buffer));
  }
  return true;
}

// Cells are counted again only when the cell size changes, since that can move elements to other
// shells. `cell` must be equal on all ranks: it decides whether the extra MPI_Reduce takes place.
template <int VALUES, typename ADD>
void MPI_SHELL_PROFILER::reduceShells(const VOLUME_FREQUENCIES& f, const CELL_SIZE& cell,
                                      std::vector<double>& sums, const ADD& add) {
  PLAN& p = *_plan;
  const bool count = !p.counted || p.countedCell.x != cell.x || p.countedCell.y != cell.y ||
                     p.countedCell.z != cell.z;
  const size_t shells = static_cast<size_t>(f.shells());
  std::vector<double> local(shells * VALUES, 0.0);
  std::vector<long long> localCells(count ? shells : 0, 0);
  addLocalShells<VALUES>(f, static_cast<int>(p.split.y0), static_cast<int>(p.split.height), local,
                         count ? &localCells : nullptr, add);
  if (count) {
    // Only rank 0 receives totals; the other ranks keep empty vectors and pass null, which MPI
    // ignores there.
    p.cells.assign(_rank == 0 ? shells : 0, 0);
    MPI_Reduce(localCells.data(), _rank == 0 ? p.cells.data() : nullptr, static_cast<int>(shells),
               MPI_LONG_LONG, MPI_SUM, 0, _comm);
    p.counted = true;
    p.countedCell = cell;
  }
  sums.assign(_rank == 0 ? local.size() : 0, 0.0);
  MPI_Reduce(local.data(), _rank == 0 ? sums.data() : nullptr, static_cast<int>(local.size()),
             MPI_DOUBLE, MPI_SUM, 0, _comm);
}

// True on every rank when it succeeds, but `bins` is filled on rank 0 only and left empty
// elsewhere, as after a failure.
bool MPI_SHELL_PROFILER::profile(const FIELD_3D& slab, int xRes, int yRes, int zRes,
                                 std::vector<PROFILE_BIN>& bins, std::string& error,
                                 const CELL_SIZE& cell) {
  bins.clear();
  if (!transform({&slab}, xRes, yRes, zRes, cell, error)) {
    return false;
  }
  const VOLUME_FREQUENCIES f(xRes, yRes, zRes, cell);
  // FFTW leaves its forward transform unscaled, hence one over the number of cells: 1/64 for 8 x 4
  // x 2. The cast comes first so that the product cannot overflow int.
  const double scale = 1.0 / (static_cast<double>(xRes) * yRes * zRes);
  const std::complex<double>* half = _plan->half(0);
  std::vector<double> sums;
  reduceShells<2>(f, cell, sums, [&](long long index, int, int, int, double weight, double* shell) {
    addShellPower(half[index], scale, weight, shell);
  });
  if (_rank == 0) {
    bins = shellBins(f, _plan->cells, sums);
  }
  return true;
}

bool MPI_SHELL_PROFILER::energySpectrum(const FIELD_3D& u, const FIELD_3D& v, const FIELD_3D& w,
                                        int xRes, int yRes, int zRes, std::vector<ENERGY_BIN>& bins,
                                        std::string& error, const CELL_SIZE& cell) {
  bins.clear();
  if (!transform({&u, &v, &w}, xRes, yRes, zRes, cell, error)) {
    return false;
  }
  const VOLUME_FREQUENCIES f(xRes, yRes, zRes, cell);
  const double scale = energyScale(static_cast<long long>(xRes) * yRes * zRes);
  // One table an axis, indexed by whole-volume positions, which is why the lambda is given l and
  // not the local row.
  std::vector<double> waves[3];
  for (int axis = 0; axis < 3; axis++) {
    waves[axis] = derivativeWaves(f, axis);
  }
  const std::complex<double>* halves[3] = {_plan->half(0), _plan->half(1), _plan->half(2)};
  std::vector<double> sums;
  // The three spectra share one split and layout, so one index finds the same element of u, v and
  // w.
  reduceShells<
      3>(f, cell, sums, [&](long long index, int k, int l, int m, double weight, double* shell) {
    const std::complex<double> element[3] = {halves[0][index], halves[1][index], halves[2][index]};
    const double vector[3] = {waves[0][static_cast<size_t>(k)], waves[1][static_cast<size_t>(l)],
                              waves[2][static_cast<size_t>(m)]};
    addElementEnergy(element, vector, 3, weight * scale, shell);
  });
  if (_rank == 0) {
    bins = energyBins(f, _plan->cells, sums);
  }
  return true;
}

// bench_mpi_fft_floor N: FFTW's MPI real-to-complex transform of an N^3
// volume alone, as MPI_SHELL_PROFILER plans it (in place in double, its
// output transposed, FFTW_ESTIMATE), run under mpirun -np P: the memory a
// rank's transform takes (its buffer and whatever FFTW's transposes take
// beside it), which bench/compare measures as a rank's peak resident size
// and allows a rank of fieldspectrum beside 1.5 x its share of the field.
// Rank 0 prints the seconds of one transform.
#include <fftw3-mpi.h>
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  fftw_mpi_init();
  const ptrdiff_t n = argc > 1 ? std::atoi(argv[1]) : 0;
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (n < 2) {
    if (rank == 0) {
      std::fprintf(stderr, "usage: bench_mpi_fft_floor N\n");
    }
    MPI_Finalize();
    return 2;
  }
  ptrdiff_t depth = 0, z0 = 0, planes = 0, l0 = 0;
  const ptrdiff_t elements =
      fftw_mpi_local_size_3d_transposed(n, n, n / 2 + 1, MPI_COMM_WORLD, &depth, &z0, &planes, &l0);
  double* buffer = fftw_alloc_real(2 * size_t(elements > 0 ? elements : 1));
  const fftw_plan plan =
      fftw_mpi_plan_dft_r2c_3d(n, n, n, buffer, reinterpret_cast<fftw_complex*>(buffer),
                               MPI_COMM_WORLD, FFTW_ESTIMATE | FFTW_MPI_TRANSPOSED_OUT);
  const size_t padded = 2 * size_t(n / 2 + 1);
  for (ptrdiff_t r = 0; r < n * depth; r++) {
    for (ptrdiff_t x = 0; x < n; x++) {
      buffer[size_t(r) * padded + size_t(x)] = double((r * 7 + x * 3) % 101) / 101.0;
    }
  }
  MPI_Barrier(MPI_COMM_WORLD);
  const double start = MPI_Wtime();
  fftw_mpi_execute_dft_r2c(plan, buffer, reinterpret_cast<fftw_complex*>(buffer));
  MPI_Barrier(MPI_COMM_WORLD);
  if (rank == 0) {
    std::printf("{\"seconds\": %.6f}\n", MPI_Wtime() - start);
  }
  fftw_destroy_plan(plan);
  fftw_free(buffer);
  fftw_mpi_cleanup();
  MPI_Finalize();
  return 0;
}

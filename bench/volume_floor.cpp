// bench_volume_floor N [ROUNDS] [--energy]: the volume rows' C++ side for
// bench/compare, on an N^3 float32 volume of noise: the whole shell profile
// as a program calls it (REAL_FFT_3D's forward transform, then
// shellProfile), and, alone, FFTW's own threaded real-to-complex transform
// of the same volume in place in double (every core, FFTW_ESTIMATE, as
// REAL_FFT_3D plans), the floor of the work; with --energy, the energy
// spectrum of (u, v, w) too (VECTOR_SPECTRUM). Prints one JSON object a
// line: {"what": ..., "seconds": the median of ROUNDS (3 by default)}.
// Each part frees its memory before the next, so that the peak is the
// largest part's.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "FIELD_3D.h"
#include "REAL_FFT_3D.h"
#include "SHELL_PROFILE.h"
#include "VECTOR_FIELD.h"
#include "VECTOR_SPECTRUM.h"

namespace {

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename WORK>
double median(int rounds, const WORK& work) {
  std::vector<double> times;
  for (int r = 0; r < rounds; r++) {
    const double start = seconds();
    work();
    times.push_back(seconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void noise(float* cells, long long count, unsigned seed) {
  unsigned state = seed;
  for (long long i = 0; i < count; i++) {
    state = state * 1664525u + 1013904223u;
    cells[i] = float((state >> 8) / 16777216.0 - 0.5);
  }
}

void report(const char* what, int n, double value) {
  std::printf("{\"what\": \"%s\", \"n\": %d, \"seconds\": %.6f}\n", what, n, value);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_volume_floor N [ROUNDS] [--energy]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const int rounds = argc > 2 && argv[2][0] != '-' ? std::max(1, std::atoi(argv[2])) : 3;
  const bool energy = std::strcmp(argv[argc - 1], "--energy") == 0;
  if (n < 2 || n > 2048) {
    std::fprintf(stderr, "bench_volume_floor: N from 2 to 2048\n");
    return 2;
  }
  const long long cells = (long long)n * n * n;
  {
    FIELD_3D volume(n, n, n);
    noise(volume.data(), cells, 1);
    REAL_FFT_3D transform;
    transform.forward(volume);  // plans and buffers first, as a program's second call
    report("shell profile", n, median(rounds, [&] {
             transform.forward(volume);
             const std::vector<PROFILE_BIN> bins = shellProfile(transform);
             if (bins.empty()) {
               std::abort();
             }
           }));
  }
  {
    const size_t padded = size_t(n) * n * 2 * (n / 2 + 1);
    double* buffer = fftw_alloc_real(padded);
    fftw_init_threads();
    fftw_plan_with_nthreads(int(std::max(1u, std::thread::hardware_concurrency())));
    const fftw_plan plan =
        fftw_plan_dft_r2c_3d(n, n, n, buffer, (fftw_complex*)buffer, FFTW_ESTIMATE);
    std::vector<float> row(static_cast<size_t>(n));
    for (size_t line = 0; line < size_t(n) * n; line++) {
      noise(row.data(), n, unsigned(line));
      std::copy(row.begin(), row.end(), buffer + line * 2 * (n / 2 + 1));
    }
    fftw_execute(plan);
    report("fftw r2c", n, median(rounds, [&] { fftw_execute(plan); }));
    fftw_destroy_plan(plan);
    fftw_free(buffer);
  }
  if (energy) {
    VECTOR_FIELD u(3, n, n, n);
    for (int a = 0; a < 3; a++) {
      noise(u[a].data(), cells, unsigned(7 + a));
    }
    VECTOR_SPECTRUM spectrum;
    spectrum.forward(u);
    report("energy spectrum", n, median(rounds, [&] {
             spectrum.forward(u);
             if (energySpectrum(spectrum).empty()) {
               std::abort();
             }
           }));
  }
  return 0;
}

// The volume numerics: the 3-D real transform by FFTW's own threaded 3-D
// plan (split 0) and by the planes and columns split over the cores by hand
// (split 1), its inverse, the shell profile and the energy spectrum of a
// vector field, at cubes and lopsided boxes (odd and prime extents among
// them). REAL_FFT_3D takes the split path from the size where it wins.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <thread>

#include "FIELD_3D.h"
#include "REAL_FFT_3D.h"
#include "SHELL_PROFILE.h"
#include "VECTOR_CALCULUS.h"
#include "VECTOR_FIELD.h"
#include "VECTOR_SPECTRUM.h"

namespace {

FIELD_3D patternVolume(int w, int h, int d) {
  FIELD_3D f(w, h, d);
  unsigned state = 12345u;
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        state = state * 1664525u + 1013904223u;
        f(x, y, z) = static_cast<float>(std::sin(0.05 * x + 0.03 * y) * std::cos(0.02 * z) +
                                        0.1 * ((state >> 8) / 16777216.0));
      }
    }
  }
  return f;
}

// The pattern volume of the benchmark's first three arguments, W, H, D.
FIELD_3D volumeOf(const benchmark::State& state) {
  return patternVolume(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                       static_cast<int>(state.range(2)));
}

// Runs `body` with transforms planned on the path state.range(3) names
// (1 split, 0 FFTW's whole plan), whatever the size.
template <typename BODY>
void onPath(const benchmark::State& state, long long cells, const BODY& body) {
  const long long before = REAL_FFT_3D::splitFrom();
  const int planes = REAL_FFT_3D::splitPlanes();
  REAL_FFT_3D::splitFrom(state.range(3) != 0 ? 1 : cells + 1, 2);
  body();
  REAL_FFT_3D::splitFrom(before, planes);
}

void BM_realFFT3D(benchmark::State& state) {
  const FIELD_3D f = volumeOf(state);
  onPath(state, f.totalCells(), [&] {
    REAL_FFT_3D transform;
    transform.forward(f);  // plans and buffers first
    for (auto _ : state) {
      transform.forward(f);
      benchmark::ClobberMemory();
    }
  });
  state.counters["cells"] = static_cast<double>(f.totalCells());
}

// FFTW's own threaded 3-D plan out of place, from doubles to a separate half
// spectrum, estimated as REAL_FFT_3D plans: what REAL_FFT_3D's whole-volume
// path would cost if it kept a copy of the cells in double.
void BM_fftwOutOfPlace3D(benchmark::State& state) {
  const FIELD_3D f = volumeOf(state);
  const int w = f.xRes(), h = f.yRes(), d = f.zRes();
  const size_t cells = static_cast<size_t>(f.totalCells());
  double* in = fftw_alloc_real(cells);
  fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(w / 2 + 1) * h * d);
  fftw_init_threads();
  fftw_plan_with_nthreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  const fftw_plan plan = fftw_plan_dft_r2c_3d(d, h, w, in, out, FFTW_ESTIMATE);
  std::copy(f.data(), f.data() + cells, in);
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}

void BM_inverseFFT3D(benchmark::State& state) {
  const FIELD_3D f = volumeOf(state);
  onPath(state, f.totalCells(), [&] {
    REAL_FFT_3D transform;
    transform.forward(f);
    std::vector<double> out(static_cast<size_t>(f.totalCells()));
    transform.inverse(transform.half(), out.data());  // plans and buffers first
    for (auto _ : state) {
      transform.inverse(transform.half(), out.data());
      benchmark::ClobberMemory();
    }
  });
}

const std::vector<std::vector<int>> kVolumes = {{16, 16, 16},    {32, 32, 32},    {64, 64, 64},
                                                {96, 96, 96},    {128, 128, 128}, {256, 256, 256},
                                                {512, 512, 512}, {384, 256, 200}, {243, 211, 199},
                                                {1024, 512, 64}, {2048, 2048, 4}, {1024, 1024, 15}};

void volumesBothPaths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "d", "split"});
  for (const auto& v : kVolumes) {
    for (int split : {0, 1}) {
      b->Args({v[0], v[1], v[2], split});
    }
  }
}

void volumes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "d"});
  for (const auto& v : kVolumes) {
    b->Args({v[0], v[1], v[2]});
  }
}

// The shell profile's one read of a transformed volume.
void BM_shellProfile(benchmark::State& state) {
  const FIELD_3D f = volumeOf(state);
  REAL_FFT_3D transform;
  transform.forward(f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(shellProfile(transform));
  }
}

VECTOR_FIELD patternVectors(const benchmark::State& state) {
  const FIELD_3D f = volumeOf(state);
  VECTOR_FIELD u(3, f.xRes(), f.yRes(), f.zRes());
  for (int a = 0; a < 3; a++) {
    u[a] = f;
    for (long long i = 0; i < u[a].totalCells(); i += 7) {
      u[a][i] *= static_cast<float>(a + 1);
    }
  }
  return u;
}

// The three components' transforms and the energy spectrum's one pass.
void BM_energySpectrum(benchmark::State& state) {
  const VECTOR_FIELD u = patternVectors(state);
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u);
  for (auto _ : state) {
    spectrum.forward(u);
    benchmark::DoNotOptimize(energySpectrum(spectrum));
  }
}

// The transforms and the six inverses of the split fields.
void BM_helmholtzFields(benchmark::State& state) {
  const VECTOR_FIELD u = patternVectors(state);
  VECTOR_SPECTRUM spectrum;
  COMPONENT_CELLS solenoidal, compressive;
  spectrum.forward(u);
  helmholtzFields(spectrum, solenoidal, compressive);
  for (auto _ : state) {
    spectrum.forward(u);
    helmholtzFields(spectrum, solenoidal, compressive);
    benchmark::ClobberMemory();
  }
}

void analysisVolumes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "d"});
  for (const auto& v :
       std::vector<std::vector<int>>{{64, 64, 64}, {256, 256, 256}, {384, 256, 200}}) {
    b->Args({v[0], v[1], v[2]});
  }
}

BENCHMARK(BM_shellProfile)->Apply(analysisVolumes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_energySpectrum)->Apply(analysisVolumes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_helmholtzFields)->Apply(analysisVolumes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_realFFT3D)->Apply(volumesBothPaths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fftwOutOfPlace3D)->Apply(volumes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inverseFFT3D)->Apply(volumesBothPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

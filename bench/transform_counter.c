/* libtransform_counter.so, preloaded into a program beside libswap_counter.so:
 * counts the whole forward transforms FFTW makes for it, without touching the
 * program, so that a timing of its frames can say how many spectra they
 * showed. It wraps the FFTW calls the spectral library and the bare loops
 * make:
 *   a 2-D real-to-complex plan (fftw_plan_dft_r2c_2d): each execution is one
 *     spectrum;
 *   the split path's column plans (fftw_plan_many_dft, rank 1, forward): each
 *     execution of a block of c columns is c / (W / 2 + 1) of a spectrum, W
 *     the length of the last 1-D real-to-complex row plan made (the split
 *     path plans its rows just before its columns). Rows are not counted: a
 *     transform may redo only some of them, never only some columns.
 * Inverse plans count nothing. fv_spectra_made() gives the count so far
 * (the swap counter looks it up and reports the spectra of its timed
 * frames). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fftw3.h>
#include <pthread.h>
#include <stddef.h>

enum { kPlans = 256 };

/* the plans that count, and the part of a spectrum one execution makes */
static struct {
  fftw_plan plan;
  double weight;
} plans[kPlans];
static int planCount;
static pthread_mutex_t plansLock = PTHREAD_MUTEX_INITIALIZER;
/* in units of 2^-20 of a spectrum, so that threads add to it atomically */
static long long made;
static int lastRowWidth;
static const double kUnit = 1048576.0;
static void* real_fftw_destroy_plan;
static void* real_fftw_execute;
static void* real_fftw_execute_dft;
static void* real_fftw_plan_dft_r2c_1d;
static void* real_fftw_plan_dft_r2c_2d;
static void* real_fftw_plan_many_dft;

/* FFTW's own function `name`, looked up once into *slot (dlsym on every
 * execution would cost more than some of them) */
static void* next(void** slot, const char* name) {
  void* found = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (found == NULL) {
    found = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, found, __ATOMIC_RELEASE);
  }
  return found;
}

static void remember(fftw_plan plan, double weight) {
  if (plan == NULL || weight <= 0)
    return;
  pthread_mutex_lock(&plansLock);
  int free = -1;
  for (int i = 0; i < planCount && free < 0; i++)
    if (plans[i].plan == NULL)
      free = i;
  if (free < 0 && planCount < kPlans)
    free = planCount;
  if (free >= 0) {
    plans[free].weight = weight;
    __atomic_store_n(&plans[free].plan, plan, __ATOMIC_RELEASE);
    if (free == planCount)
      __atomic_store_n(&planCount, planCount + 1, __ATOMIC_RELEASE);
  }
  pthread_mutex_unlock(&plansLock);
}

static void count(fftw_plan plan) {
  const int n = __atomic_load_n(&planCount, __ATOMIC_ACQUIRE);
  for (int i = 0; i < n; i++)
    if (__atomic_load_n(&plans[i].plan, __ATOMIC_ACQUIRE) == plan) {
      __atomic_fetch_add(&made, (long long)(plans[i].weight * kUnit + 0.5), __ATOMIC_RELAXED);
      return;
    }
}

double fv_spectra_made(void) {
  return __atomic_load_n(&made, __ATOMIC_RELAXED) / kUnit;
}

fftw_plan fftw_plan_dft_r2c_2d(int n0, int n1, double* in, fftw_complex* out, unsigned flags) {
  fftw_plan (*real)(int, int, double*, fftw_complex*, unsigned) =
      (fftw_plan(*)(int, int, double*, fftw_complex*, unsigned))next(&real_fftw_plan_dft_r2c_2d,
                                                                     "fftw_plan_dft_r2c_2d");
  fftw_plan plan = real(n0, n1, in, out, flags);
  remember(plan, 1.0);
  return plan;
}

fftw_plan fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned flags) {
  fftw_plan (*real)(int, double*, fftw_complex*, unsigned) =
      (fftw_plan(*)(int, double*, fftw_complex*, unsigned))next(&real_fftw_plan_dft_r2c_1d,
                                                                "fftw_plan_dft_r2c_1d");
  __atomic_store_n(&lastRowWidth, n, __ATOMIC_RELAXED);
  return real(n, in, out, flags);
}

fftw_plan fftw_plan_many_dft(int rank, const int* n, int howmany, fftw_complex* in,
                             const int* inembed, int istride, int idist, fftw_complex* out,
                             const int* onembed, int ostride, int odist, int sign, unsigned flags) {
  fftw_plan (*real)(int, const int*, int, fftw_complex*, const int*, int, int, fftw_complex*,
                    const int*, int, int, int, unsigned) =
      (fftw_plan(*)(int, const int*, int, fftw_complex*, const int*, int, int, fftw_complex*,
                    const int*, int, int, int, unsigned))next(&real_fftw_plan_many_dft,
                                                              "fftw_plan_many_dft");
  fftw_plan plan = real(rank, n, howmany, in, inembed, istride, idist, out, onembed, ostride, odist,
                        sign, flags);
  const int width = __atomic_load_n(&lastRowWidth, __ATOMIC_RELAXED);
  if (rank == 1 && sign == FFTW_FORWARD && width > 0)
    remember(plan, (double)howmany / (width / 2 + 1));
  return plan;
}

void fftw_destroy_plan(fftw_plan plan) {
  void (*real)(fftw_plan) = (void (*)(fftw_plan))next(&real_fftw_destroy_plan, "fftw_destroy_plan");
  pthread_mutex_lock(&plansLock);
  for (int i = 0; i < planCount; i++)
    if (plans[i].plan == plan)
      __atomic_store_n(&plans[i].plan, NULL, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&plansLock);
  real(plan);
}

void fftw_execute(const fftw_plan plan) {
  void (*real)(const fftw_plan) =
      (void (*)(const fftw_plan))next(&real_fftw_execute, "fftw_execute");
  real(plan);
  count(plan);
}

void fftw_execute_dft(const fftw_plan plan, fftw_complex* in, fftw_complex* out) {
  void (*real)(const fftw_plan, fftw_complex*, fftw_complex*) =
      (void (*)(const fftw_plan, fftw_complex*, fftw_complex*))next(&real_fftw_execute_dft,
                                                                    "fftw_execute_dft");
  real(plan, in, out);
  count(plan);
}

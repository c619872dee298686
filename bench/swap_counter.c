/* libswap_counter.so, preloaded into a GLUT program: times its redraws by
 * counting glutSwapBuffers calls, without touching the program.
 *   FV_SWAP_WARMUP  swaps let pass before timing starts (default 30)
 *   FV_SWAP_FRAMES  swaps timed (default 300)
 *   FV_SWAP_KEYS    keys sent to the program's keyboard callback once the
 *                   warm-up swaps are done (e.g. "m" to start a movie capture)
 *   FV_SWAP_SETTLE  swaps let pass after the keys before timing starts, so
 *                   that buffers a capture makes once are not counted as
 *                   memory per frame (default 10)
 *   FV_SWAP_CYCLE_KEYS  after those, one key of this string per swap, in
 *                   turn, for as long as the program runs (e.g. "-=" to
 *                   change a setting back and forth on every frame of a
 *                   program that only redraws on events)
 *   FV_SWAP_SECONDS time the swaps for this many seconds instead of a
 *                   number of frames (the report says how many were drawn)
 *   FV_SWAP_RESET_PEAK  when set, the peak resident size is reset to the
 *                   resident size as timing starts (/proc/self/clear_refs),
 *                   so that hwm_kB less rss_start_kB is the growth of the
 *                   peak during the timed swaps alone
 *   FV_SWAP_REPORT  file that receives "frames seconds rss_start_kB
 *                   rss_end_kB hwm_kB spectra" when the timed swaps are
 *                   done; the program then ends at once with status 0,
 *                   writing nothing of its own. spectra is the number of
 *                   forward transforms made during the timed swaps when
 *                   libtransform_counter.so is preloaded too, else -1.
 *   FV_SWAP_COUNT_FILE  file in which the number of swaps so far is kept, as
 *                   one native 64-bit integer mapped shared, for a test that
 *                   waits for frames drawn; with it set the shim only counts
 *                   (no keys, no timing, no exit). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static void (*keyboard)(unsigned char, int, int);
static long swaps;
static long warmup = -1;
static long frames;
static long settle;
static double seconds = -1;
static const char* cycleKeys;
static long cycled;
static double start;
static long rssStart;
static double (*spectraMade)(void);
static double spectraStart;
static int countOnly = -1;
static long long* published;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* kB figure of a line such as "VmRSS:" in /proc/self/status */
static long statusKiB(const char* name) {
  FILE* file = fopen("/proc/self/status", "r");
  char line[256];
  long value = -1;
  size_t length = strlen(name);
  if (file == NULL)
    return -1;
  while (fgets(line, sizeof(line), file) != NULL)
    if (strncmp(line, name, length) == 0) {
      value = atol(line + length);
      break;
    }
  fclose(file);
  return value;
}

static long envLong(const char* name, long fallback) {
  const char* text = getenv(name);
  return text != NULL && *text != '\0' ? atol(text) : fallback;
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
  void (*real)(void (*)(unsigned char, int, int)) =
      (void (*)(void (*)(unsigned char, int, int)))dlsym(RTLD_NEXT, "glutKeyboardFunc");
  keyboard = callback;
  real(callback);
}

/* Maps the count file named by FV_SWAP_COUNT_FILE; 0 when it is not set. */
static int openCountFile(void) {
  const char* path = getenv("FV_SWAP_COUNT_FILE");
  if (path == NULL || *path == '\0')
    return 0;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && ftruncate(fd, sizeof(long long)) == 0) {
    void* map = mmap(NULL, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    published = map == MAP_FAILED ? NULL : (long long*)map;
  }
  if (fd >= 0)
    close(fd);
  if (published == NULL)
    fprintf(stderr, "swap counter: cannot map %s\n", path);
  return 1;
}

void glutSwapBuffers(void) {
  static void (*real)(void);
  if (real == NULL)
    real = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
  if (countOnly < 0)
    countOnly = openCountFile();
  if (countOnly) {
    real();
    swaps++;
    if (published != NULL)
      __atomic_store_n(published, (long long)swaps, __ATOMIC_RELEASE);
    return;
  }
  if (warmup < 0) {
    warmup = envLong("FV_SWAP_WARMUP", 30);
    frames = envLong("FV_SWAP_FRAMES", 300);
    settle = envLong("FV_SWAP_SETTLE", 10);
    const char* text = getenv("FV_SWAP_SECONDS");
    seconds = text != NULL && *text != '\0' ? atof(text) : -1;
    cycleKeys = getenv("FV_SWAP_CYCLE_KEYS");
    if (cycleKeys != NULL && *cycleKeys == '\0')
      cycleKeys = NULL;
  }
  real();
  swaps++;
  if (swaps == warmup) {
    const char* keys = getenv("FV_SWAP_KEYS");
    if (keys != NULL && keyboard != NULL)
      for (; *keys != '\0'; keys++) keyboard((unsigned char)*keys, 0, 0);
  }
  if (swaps >= warmup && cycleKeys != NULL && keyboard != NULL)
    keyboard((unsigned char)cycleKeys[cycled++ % (long)strlen(cycleKeys)], 0, 0);
  if (swaps == warmup + settle) {
    if (getenv("FV_SWAP_RESET_PEAK") != NULL) {
      FILE* clear = fopen("/proc/self/clear_refs", "w");
      if (clear != NULL) {
        fputs("5", clear);
        fclose(clear);
      }
    }
    rssStart = statusKiB("VmRSS:");
    spectraMade = (double (*)(void))dlsym(RTLD_DEFAULT, "fv_spectra_made");
    spectraStart = spectraMade != NULL ? spectraMade() : 0;
    start = now();
  } else if (swaps > warmup + settle &&
             (seconds > 0 ? now() - start >= seconds : swaps == warmup + settle + frames)) {
    const double elapsed = now() - start;
    const double spectra = spectraMade != NULL ? spectraMade() - spectraStart : -1;
    frames = swaps - warmup - settle;
    const char* path = getenv("FV_SWAP_REPORT");
    FILE* report = path != NULL ? fopen(path, "w") : stderr;
    if (report != NULL) {
      fprintf(report, "%ld %.6f %ld %ld %ld %.3f\n", frames, elapsed, rssStart, statusKiB("VmRSS:"),
              statusKiB("VmHWM:"), spectra);
      if (report != stderr)
        fclose(report);
    }
    _exit(0);
  }
}

// Importing FFTW wisdom once, and the plan shapes it must match.
#include "FFTW_WISDOM.h"

#include <cstdio>

const char* const kWisdomFileName = "fieldviewer.wisdom";

void importWisdomOnce() {
  static bool imported = false;
  if (imported)
    return;
  imported = true;
  fftw_import_system_wisdom();
  FILE* file = std::fopen(kWisdomFileName, "r");
  if (file == nullptr)
    return;
  const bool ok = fftw_import_wisdom_from_file(file) != 0;
  std::fclose(file);
  if (!ok) {
    std::printf(" Ignoring %s: it is not FFTW wisdom\n", kWisdomFileName);
    std::fflush(stdout);
  }
}

// FFTW takes the slowest extent first: rows (height), then columns (width),
// matching the row-by-row layout of the field.
fftw_plan planInverse(int xRes, int yRes, fftw_complex* frequency, fftw_complex* spatial,
                      unsigned flags) {
  return fftw_plan_dft_2d(yRes, xRes, frequency, spatial, FFTW_BACKWARD, flags);
}

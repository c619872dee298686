// RADIAL_PROFILE: the radially averaged power spectrum of a W x H spectrum G
// and its anisotropy. With N = max(W, H) and r the frequency radius of a
// cell in cycles per pixel (frequencyRadius, FREQUENCY.h), the cell goes
// into bin b = floor(r N + 0.5), in double. Every bin that holds a cell
// gives its radius b / N, its period N / b pixels (infinite for b = 0), its
// number of cells, the mean of |G|^2 / (W H) over its cells (white noise of
// variance sigma^2 gives sigma^2 past bin 0) and the anisotropy
// 10 log10(var / mean^2) dB, var the population variance of |G|^2 / (W H)
// over the bin; the anisotropy is missing where the bin holds one cell,
// where its mean is 0, or where var <= 1e-6 mean^2 (the rounding floor of a
// bin that holds only one conjugate pair).
//
// With a cell size dx x dy (CELL_SIZE, VOLUME_FREQUENCY.h), frequencies are
// in cycles per unit length: the cell of (u, v) has radius
// r = |(u / (W dx), v / (H dy))| and goes into bin b = floor(r L + 0.5), L
// the longest side max(W dx, H dy); bin b has radius b / L and period L / b.
// Unit cells give the bins above, bit for bit (the same operations on the
// same operands); the mean powers do not depend on the cell size.
//
// One pass reads the half spectrum, over all cores, counting each stored
// element for itself and its conjugate twin, the rows of opposite vertical
// frequencies together (their cells fall into the same bins); another
// reader of every element inside the project can share it (HALF_ROWS_PASS.h).
#ifndef RADIAL_PROFILE_H
#define RADIAL_PROFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "REAL_FFT.h"
#include "VOLUME_FREQUENCY.h"

class HALF_ROWS_VISITOR;  // HALF_ROWS_PASS.h, inside the library

struct PROFILE_BIN {
  int bin = 0;
  double radius = 0;  // cycles per pixel (per unit length with a cell size)
  double period = 0;  // pixels (units of length) per cycle; +infinity for bin 0
  long long cells = 0;
  double meanPower = 0;
  bool hasAnisotropy = false;
  double anisotropyDb = 0;  // NaN where !hasAnisotropy
};

// Makes profiles of one spectrum after another, keeping the cells of every
// bin while the size stays.
class RADIAL_PROFILER {
 public:
  // Bins in increasing order, only those that hold a cell. The pass that
  // reads the spectrum shows its rows to `sharing` too, if given.
  std::vector<PROFILE_BIN> profile(const REAL_FFT& spectrum, HALF_ROWS_VISITOR* sharing = nullptr);
  // The same with cells of a size (its x and y, each finite and above 0).
  std::vector<PROFILE_BIN> profile(const REAL_FFT& spectrum, const CELL_SIZE& cell,
                                   HALF_ROWS_VISITOR* sharing = nullptr);

 private:
  int _tableW = 0;
  int _tableH = 0;
  double _tableDx = 1;
  double _tableDy = 1;
  std::vector<double> _counts;
};

// One profile, with nothing kept.
std::vector<PROFILE_BIN> radialProfile(const REAL_FFT& spectrum,
                                       const CELL_SIZE& cell = CELL_SIZE());

// The bin a cell of signed frequencies (u, v) of a w x h spectrum goes into.
int profileBinOf(int u, int v, int w, int h);

// The CSV text: the header "bin,radius,period,cells,mean_power,anisotropy_db"
// and a line per bin; bin and cells as integers, the others in %.12g, the
// period of bin 0 "inf", a missing anisotropy an empty field. Lines end
// with "\n".
std::string profileCsv(const std::vector<PROFILE_BIN>& bins);

// Writes profileCsv(bins) into an open file (the shape of OUTPUT_BATCH's
// writers); false with a reason when the write fails.
bool writeProfileCsv(FILE* file, const std::vector<PROFILE_BIN>& bins, std::string& reason);

// Writes a CSV's text into an open file; false with a reason when the write
// fails.
bool writeCsvText(FILE* file, const std::string& text, std::string& reason);

#endif

// The values of a view as a data file (.npy, .tif, .fits) holds them,
// rather than its colours: a FIELD_2D (row 0 = bottom) that the data
// writers (writeDataFile, SCIENTIFIC_FORMATS.h) then write in their
// format's orientation, first row at the top for .npy and TIFF, at the
// bottom for FITS.
//
// Space views give their field (missing cells NaN). Spectrum views are laid
// out as numpy lays out np.fft.fftshift(np.fft.fft2(A)), A the picture's
// array as the file holds it (first row at the top or at the bottom): for
// the written array's row i and column j, the frequency indices are
// p = (i - H // 2) mod H and q = (j - W // 2) mod W (fftshift's placement,
// which for an odd size is one cell before the explorer's shifted layout).
// With the first row at the bottom fft2(A)[p, q] = F(q, p); with it at the
// top (A's rows flipped) fft2(A)[p, q] = exp(2 pi i p / H) F(q, -p), the
// vertical frequency reversed and a phase ramp from the row flip.
#ifndef VIEW_DATA_H
#define VIEW_DATA_H

#include "FIELD_2D.h"
#include "FOURIER_ANALYSIS.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "VIEW_MAPS.h"

// True for the kinds whose first row is the top of the picture.
bool dataFileFirstRowAtTop(DATA_FILE_KIND kind);

// The frequency cell (x, y) of the written field stands for: element (k, l)
// of the explorer's spectrum F, times exp(i turn).
struct DATA_FREQUENCY {
  int k = 0;
  int l = 0;
  double turn = 0;
};
DATA_FREQUENCY dataFrequency(int x, int y, int w, int h, bool firstRowAtTop);

// |F|, the angle in radians in (-pi, pi] (0 where |F| < 1e-6 max |F|, as
// the phase view shows it), Re F or Im F of fft2(A), laid out as above.
void spectrumData(const REAL_FFT& spectrum, SPECTRUM_VIEW part, bool firstRowAtTop, FIELD_2D& out);

// The pass weights mask x filter (as the mask view holds them, not
// symmetrised) at each frequency's place.
void weightsData(const PASS_MASK& mask, const FIELD_2D& filterWeights, bool firstRowAtTop,
                 FIELD_2D& out);

// |w F| with w the symmetrised weights that reach the transform (as the
// weighted view), at each frequency's place.
void weightedSpectrumData(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FIELD_2D& filterWeights, bool firstRowAtTop, FIELD_2D& out);

// `values` with NaN where `picture` is not finite.
void spaceData(const FIELD_2D& values, const FIELD_2D& picture, FIELD_2D& out);

// f_w of the filled picture under the analysis' window, or f - mean f
// without one, with the picture's missing cells NaN.
void windowedData(const FIELD_2D& filled, const ANALYSIS& analysis, const FIELD_2D& picture,
                  FIELD_2D& out);

#endif

// Radial filters of a volume: FREQUENCY_FILTER's low, high and band passes,
// ideal, Gaussian or Butterworth, weighing every element of a volume's
// spectrum by its 3-D radius (VOLUME_FREQUENCY.h: cycles per cell, or per
// unit length with a cell size, so that the cutoffs are periods in cells or
// in that unit), and the filtered volume g = IDFT(weights DFT(f)). The
// weights depend on the radius alone, equal at k and -k: g is real.
#ifndef VOLUME_FILTER_H
#define VOLUME_FILTER_H

#include <vector>

#include "FREQUENCY_FILTER.h"
#include "REAL_FFT_3D.h"
#include "VOLUME_FREQUENCY.h"

// The weight of every stored element of a half spectrum of this size, laid
// out as the half spectrum.
void volumeFilterWeights(const FREQUENCY_FILTER& filter, const VOLUME_FREQUENCIES& frequencies,
                         std::vector<double>& weights);

// g of the volume whose transform `spectrum` holds, into out (cells()
// doubles). The spectrum is left as it was; its inverse buffers are used.
void filteredVolume(REAL_FFT_3D& spectrum, const FREQUENCY_FILTER& filter, std::vector<double>& out,
                    const CELL_SIZE& cell = CELL_SIZE());

#endif

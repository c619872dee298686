/*
 * Computes the radial profile or energy spectrum of one frame or volume. bins reads every input,
 * then takes one of three paths: the energy spectrum of the components, the shell profile of a
 * volume, or the radial profile of a plane. The transforms are members that each call overwrites.
 */
#include "FILE_SPECTRA.h"

#include <utility>

#include "SHELL_PROFILE.h"

FILE_SPECTRA::FILE_SPECTRA(std::vector<std::string> inputs, const VOLUME_FILE_LAYOUT& layout,
                           bool volume, bool energy, const ANALYSIS& analysis)
    : _inputs(std::move(inputs)),
      _layout(layout),
      _volume(volume),
      _energy(energy),
      _analysis(analysis) {}

std::vector<ENERGY_BIN> FILE_SPECTRA::energy(const VECTOR_FIELD& u) {
  _vectors.forward(u);
  return energySpectrum(_vectors);
}

bool FILE_SPECTRA::bins(int f, FRAME_BINS& out, std::string& error) {
  std::vector<FIELD_3D> read(_inputs.size());
  for (size_t i = 0; i < _inputs.size(); i++) {
    VOLUME_READ_OPTIONS options;
    // A 2-D frame is chosen by the slab range f to f + 1 instead.
    options.volume = _volume ? f : 0;
    // All inputs are in memory together, so three components count 48 bytes per cell.
    options.bytesPerCell = kSpectrumBytesPerCell * static_cast<long long>(_inputs.size());
    const bool ok = _volume
                        ? readVolumeFile(_inputs[i], read[i], error, options)
                        : readVolumeSlab(_inputs[i], _layout, f, f + 1, read[i], error, options);
    if (!ok) {
      return false;
    }
  }
  out.frame = f;
  if (_energy) {
    // A volume's energy needs three inputs, a frame's two; the slab's single plane is plane 0.
    out.energy =
        energy(_volume ? VECTOR_FIELD(std::move(read[0]), std::move(read[1]), std::move(read[2]))
                       : VECTOR_FIELD(read[0].plane(0), read[1].plane(0)));
  } else if (_volume) {
    _analyser.analyse(read[0], _analysis, _spectrum3);
    out.profile = shellProfile(_spectrum3);
  } else {
    _spectrum.forward(read[0].plane(0));
    out.profile = _profiler.profile(_spectrum);
  }
  return true;
}

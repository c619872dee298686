/*
 * Checks the volume options in a fixed order and stops at the first conflict, so `culprit` gets
 * one sentence and is left untouched on success.
 */
#include "VOLUME_OPTIONS.h"

bool checkVolumeOptions(const VOLUME_OPTIONS& options, const OTHER_OPTIONS& others,
                        std::string& culprit) {
  const bool energy = !options.energySpectrumFile.empty();
  if (!options.componentAxis.empty() && !energy) {
    culprit = "--components needs --energy-spectrum";
    return false;
  }
  if (!options.componentAxis.empty() && others.files != 1) {
    culprit = "--components takes the vector field from one dataset, not " +
              std::to_string(others.files) + " files";
    return false;
  }
  if (energy && (others.saves || others.profile)) {
    culprit = "--energy-spectrum is written alone, not with --save or --profile";
    return false;
  }
  if ((energy || options.volume) && others.live) {
    culprit = "--live follows 2-D frames: not with --volume or --energy-spectrum";
    return false;
  }
  if ((energy || options.volume) && others.files == 0) {
    culprit = std::string(energy ? "--energy-spectrum" : "--volume") + " needs a FILE to read";
    return false;
  }
  // An energy spectrum is exempt, because its components may come in a file each.
  if (options.volume && !energy && others.files > 1) {
    culprit = "--volume reads one file, not " + std::to_string(others.files);
    return false;
  }
  // With an energy spectrum, --save has already been turned away above, so this message is for a
  // plain --volume.
  if (options.volume && others.saves) {
    culprit = "--save writes 2-D views: a volume's slices are shown in the window";
    return false;
  }
  return true;
}

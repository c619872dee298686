/*
 * Turns parsed options into shell profiles or energy spectra written as CSV, with an exit status
 * and no window. isVolumeRun decides whether the options belong here. runVolumeHeadless then
 * registers the scientific formats, gathers one FRAME_BINS per frame or volume through one of two
 * readers, and hands them all to writeSpectrumFiles. Both readers fail by returning false with the
 * message in `error`, and the writing starts only once everything asked for has been read.
 */
#include "VOLUME_HEADLESS.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "COMPONENT_AXIS.h"
#include "FILE_SPECTRA.h"
#include "SCIENTIFIC_FORMATS.h"
#include "SPECTRUM_CSV.h"
#include "VOLUME_CHOICE.h"
#include "VOLUME_FILE.h"
#include "VOLUME_MASK.h"

namespace {

int failed(const std::string& error) {
  std::printf("%s\n", error.c_str());
  return 1;
}

std::string sizeText(int w, int h, int d) {
  // A depth of 0 leaves the third extent out: (64, 32, 0) gives "64 x 32", (64, 32, 16) gives "64
  // x 32 x 16".
  return std::to_string(w) + " x " + std::to_string(h) + (d > 0 ? " x " + std::to_string(d) : "");
}

// The energy spectrum of one dataset whose axis numbers the components.
bool componentsAlongAxis(const EXPLORER_OPTIONS& options, std::vector<FRAME_BINS>& results,
                         std::string& error) {
  const std::string& name = options.files[0];
  std::vector<FIELD_3D> components;
  if (!readComponentsAlongAxis(name, options.volumes.componentAxis, components, error)) {
    return false;
  }
  const FIELD_3D& u = components[0];
  // The first component alone decides between 2-D and 3-D, and a depth of 1 counts as a plane. The
  // indexing further down relies on the count check having passed: it takes three components of a
  // volume and two of a plane.
  const bool volume = u.zRes() > 1;
  std::string wrong;
  if (!checkComponentCount(components.size(), volume, wrong)) {
    error = " Cannot take " + name + " as a vector field along " + options.volumes.componentAxis +
            ":" + wrong;
    return false;
  }
  std::printf(" Read %s: %zu components of %s cells along %s\n", name.c_str(), components.size(),
              sizeText(u.xRes(), u.yRes(), volume ? u.zRes() : 0).c_str(),
              options.volumes.componentAxis.c_str());
  // The volume branch moves the components away and leaves `u` referring to a moved-from field, so
  // the sizes are printed before this and only `volume` is used after it.
  VECTOR_FIELD field = volume ? VECTOR_FIELD(std::move(components[0]), std::move(components[1]),
                                             std::move(components[2]))
                              : VECTOR_FIELD(components[0].plane(0), components[1].plane(0));
  FILE_SPECTRA spectra({name}, VOLUME_FILE_LAYOUT(), volume, true);
  FRAME_BINS bins;
  bins.energy = spectra.energy(field);
  results.push_back(std::move(bins));
  return true;
}

// The profile or energy spectrum of every frame or volume asked for.
bool fromFiles(const EXPLORER_OPTIONS& options, bool energy, std::vector<FRAME_BINS>& results,
               std::string& error) {
  std::vector<std::string> inputs = options.files;
  // A single name may stand for a set of component files. The counts below are those of the
  // expanded list, so one name that expands to three files asks for a volume even without
  // --volume.
  if (energy && inputs.size() == 1) {
    inputs = componentFileNames(inputs[0]);
  }
  if (!energy && inputs.size() != 1) {
    error = " --volume --profile reads one file, not " + std::to_string(inputs.size());
    return false;
  }
  // three components are a volume's vector field; a CF depth names a volume
  VOLUME_FILE_LAYOUT layout;
  bool volume = false;
  std::vector<int> frames;
  if (!chooseSpectrumInput(options.files[0], inputs,
                           options.volumes.volume || (energy && inputs.size() == 3), energy,
                           options.frame, layout, volume, frames, error)) {
    return false;
  }
  std::string what = takenAsWords(layout, volume);
  if (energy) {
    what += ", " + std::to_string(inputs.size()) + " components";
  }
  if (volume && !layout.info.depthAxis.empty()) {
    what += " (its depth along " + layout.info.depthAxis + ")";
  }
  std::printf(" Read %s: %s\n", options.files[0].c_str(), what.c_str());
  FILE_SPECTRA spectra(inputs, layout, volume, energy, options.analysis);
  // Bins gathered before a failing frame stay in `results`, but the caller writes none of them
  // once false comes back.
  for (int f : frames) {
    FRAME_BINS bins;
    if (!spectra.bins(f, bins, error)) {
      return false;
    }
    results.push_back(std::move(bins));
  }
  return true;
}

}  // namespace

bool isVolumeRun(const EXPLORER_OPTIONS& options) {
  if (options.volumes.volume || !options.volumes.energySpectrumFile.empty()) {
    return true;
  }
  // --profile of one file whose layout names it a volume
  if (options.profileFile.empty() || !options.saves.empty() || options.files.size() != 1) {
    return false;
  }
  addScientificFormats();
  VOLUME_FILE_LAYOUT layout;
  std::string error;
  // A file whose layout cannot be described counts as no volume, and the message in `error` is
  // dropped here.
  return describeVolumeFile(options.files[0], layout, error) && takenAsVolumes(layout, false);
}

int runVolumeHeadless(const EXPLORER_OPTIONS& options) {
  // Called here as well because isVolumeRun can answer true before it reaches its own call.
  addScientificFormats();
  if (!options.maskFile.empty()) {
    return failed(volumeMaskRefusal(options.maskFile));
  }
  const bool energy = !options.volumes.energySpectrumFile.empty();
  std::vector<FRAME_BINS> results;
  std::string error;
  // With a component axis one dataset holds all the components; fromFiles takes a file for each.
  const bool worked = energy && !options.volumes.componentAxis.empty()
                          ? componentsAlongAxis(options, results, error)
                          : fromFiles(options, energy, results, error);
  if (!worked) {
    return failed(error);
  }
  std::string written;
  if (!writeSpectrumFiles(energy ? options.volumes.energySpectrumFile : options.profileFile,
                          results, energy, written, error)) {
    return failed(error);
  }
  std::printf(" Wrote %s\n", written.c_str());
  return 0;
}

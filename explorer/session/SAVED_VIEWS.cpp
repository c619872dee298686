/*
 * Writes views and the profile to files in two ways. The headless run puts each requested file
 * into one batch and commits it at the end, so an early failure returns before any commit. The
 * window gets a list of writers instead, which work out their view only when they are run. In
 * both, a data file takes the view's values, while a PNG takes the view as drawn through its
 * colour map.
 */
#include "SAVED_VIEWS.h"

#include "COMPENSATED_CSV.h"
#include "GEOMETRY_SIDECAR.h"
#include "PROFILE_UNITS.h"
#include "SCIENTIFIC_FORMATS.h"
#include "VIEW_DATA.h"
#include "VIEW_PNG.h"
#include "VIEW_TABLE.h"

bool addViewFile(OUTPUT_BATCH& batch, const EXPLORER_MODEL& model, VIEW view, COLORMAP map,
                 const std::string& target, std::string& error, const SPACE_SCALE& scale) {
  FIELD_2D values;
  DATA_FILE_KIND kind;
  if (dataFileKindOf(target, kind)) {
    // The row order is asked of the file kind, because formats differ in whether the top or the
    // bottom row comes first.
    computeViewData(model, view, dataFileFirstRowAtTop(kind), values);
    const CELL_GEOMETRY geometry = savedViewGeometry(model, view);
    // The writer refers to locals of this function, so it has to run before the function returns.
    // The sidecar is added only when the data file was.
    return batch.add(
               target,
               [&](FILE* file, std::string& reason) {
                 return writeDataFile(file, kind, values, geometry, reason);
               },
               error) &&
           addGeometrySidecar(batch, kind, target, geometry, error);
  }
  if (view == VIEW::MAGNITUDE) {
    // made a row at a time as the picture is written: never held whole
    const MAGNITUDE_ROWS rows(model.analysedSpectrum());
    return batch.add(
        target,
        [&](FILE* file, std::string& reason) {
          return writeViewPngRows(
              file, rows.xRes(), rows.yRes(), [&](int y, float* out) { rows.row(y, out); }, map,
              reason);
        },
        error);
  }
  VIEW_RANGE range;
  computeView(model, view, values, range);
  // Only views that take a scale are stretched, and the default scale leaves the values as
  // computeView made them. This comes before the target is added, so a scale that cannot be
  // applied puts nothing into the batch for it.
  if (viewTakesScale(view) && !scale.isDefault()) {
    std::vector<SCALE_TICK> ticks;
    std::string problem;
    if (!applySpaceScale(scale, values, range, ticks, problem)) {
      error = "cannot draw " + target + " through --scale " + spaceStretchText(scale) +
              " --limits " + spaceLimitsText(scale) + ": " + problem;
      return false;
    }
  }
  return batch.add(
      target,
      [&](FILE* file, std::string& reason) { return writeViewPng(file, values, map, reason); },
      error);
}

bool saveRequestedViews(const EXPLORER_MODEL& model, const EXPLORER_OPTIONS& options,
                        std::string& error) {
  OUTPUT_BATCH batch;
  for (const SAVE_REQUEST& request : options.saves) {
    // Chosen for each request, since one run may save several views and the map depends on the
    // view as well as on the option.
    const COLORMAP map = mapForView(request.view, options.colormapGiven, options.colormap);
    if (!addViewFile(batch, model, request.view, map, request.fileName, error, options.scale)) {
      return false;
    }
  }
  if (!options.profileFile.empty()) {
    const std::vector<PROFILE_BIN>& bins = model.profile();
    if (!batch.add(
            options.profileFile,
            [&](FILE* file, std::string& reason) {
              std::string text = profileCsvInUnits(bins, model.cellGeometry());
              // The compensated power is added to the finished CSV text, from the same bins and
              // with the exponent of the fit options.
              if (options.profileFit.compensated) {
                text = withCompensatedPower(text, bins, options.profileFit.exponent);
              }
              return writeCsvText(file, text, reason);
            },
            error)) {
      return false;
    }
  }
  // Reached only when every file was added.
  return batch.commit(error);
}

namespace {

FILE_WRITER viewPngWriter(const EXPLORER_MODEL& model, VIEW view, COLORMAP map,
                          const SPACE_SCALE& scale = SPACE_SCALE()) {
  // The model is held by reference and the rest by value: the writer may outlive this call but not
  // the model, and it draws the model as it is when run.
  return [&model, view, map, scale](FILE* file, std::string& reason) {
    FIELD_2D values;
    VIEW_RANGE range;
    computeView(model, view, values, range);
    if (viewTakesScale(view) && !scale.isDefault()) {
      // as the pane shows it: unscaled where the scale cannot be applied
      std::vector<SCALE_TICK> ticks;
      std::string problem;
      // The result is ignored on purpose: a failed scale must not stop the file, unlike in
      // addViewFile, where it is an error.
      applySpaceScale(scale, values, range, ticks, problem);
    }
    return writeViewPng(file, values, map, reason);
  };
}

FILE_WRITER viewNpyWriter(const EXPLORER_MODEL& model, VIEW view) {
  return [&model, view](FILE* file, std::string& reason) {
    FIELD_2D values;
    computeViewData(model, view, dataFileFirstRowAtTop(DATA_FILE_KIND::NPY), values);
    return writeDataFile(file, DATA_FILE_KIND::NPY, values, reason);
  };
}

}  // namespace

std::vector<SHOWN_VIEW_FILE> shownViewFiles(const EXPLORER_MODEL& model, VIEW spaceView,
                                            COLORMAP spaceMap, VIEW spectrumView,
                                            COLORMAP spectrumMap, const SPACE_SCALE& scale) {
  // The PNG and the .npy of a pane share a prefix and differ only in suffix. Only the space pane
  // is given the scale; the other PNGs take the default one.
  return {
      {"explorer_space_", ".png", viewPngWriter(model, spaceView, spaceMap, scale)},
      {"explorer_space_", ".npy", viewNpyWriter(model, spaceView)},
      {"explorer_spectrum_", ".png", viewPngWriter(model, spectrumView, spectrumMap)},
      {"explorer_spectrum_", ".npy", viewNpyWriter(model, spectrumView)},
      {"explorer_picture_", ".png", viewPngWriter(model, VIEW::PICTURE, COLORMAP::GREY)},
      {"explorer_filtered_", ".png", viewPngWriter(model, VIEW::FILTERED, COLORMAP::GREY)},
      {"explorer_weights_", ".png", viewPngWriter(model, VIEW::MASK, COLORMAP::GREY)},
      {"explorer_profile_", ".csv",
       [&model](FILE* file, std::string& reason) {
         return writeProfileCsvInUnits(file, model.profile(), model.cellGeometry(), reason);
       }},
  };
}

#include "SAVED_VIEWS.h"

#include "SCIENTIFIC_FORMATS.h"
#include "VIEW_DATA.h"
#include "VIEW_PNG.h"
#include "VIEW_TABLE.h"

bool addViewFile(OUTPUT_BATCH& batch, const EXPLORER_MODEL& model, VIEW view, COLORMAP map,
                 const std::string& target, std::string& error) {
  FIELD_2D values;
  DATA_FILE_KIND kind;
  if (dataFileKindOf(target, kind)) {
    computeViewData(model, view, dataFileFirstRowAtTop(kind), values);
    return batch.add(
        target,
        [&](FILE* file, std::string& reason) { return writeDataFile(file, kind, values, reason); },
        error);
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
  return batch.add(
      target,
      [&](FILE* file, std::string& reason) { return writeViewPng(file, values, map, reason); },
      error);
}

bool saveRequestedViews(const EXPLORER_MODEL& model, const EXPLORER_OPTIONS& options,
                        std::string& error) {
  OUTPUT_BATCH batch;
  for (const SAVE_REQUEST& request : options.saves) {
    const COLORMAP map = mapForView(request.view, options.colormapGiven, options.colormap);
    if (!addViewFile(batch, model, request.view, map, request.fileName, error)) {
      return false;
    }
  }
  if (!options.profileFile.empty()) {
    const std::vector<PROFILE_BIN>& bins = model.profile();
    if (!batch.add(
            options.profileFile,
            [&](FILE* file, std::string& reason) { return writeProfileCsv(file, bins, reason); },
            error)) {
      return false;
    }
  }
  return batch.commit(error);
}

bool keepViewFile(const EXPLORER_MODEL& model, VIEW view, COLORMAP map, const std::string& prefix,
                  std::string& name, std::string& error) {
  FIELD_2D values;
  VIEW_RANGE range;
  computeView(model, view, values, range);
  return keepNewFile(
      prefix, ".png",
      [&](FILE* file, std::string& reason) { return writeViewPng(file, values, map, reason); },
      name, error);
}

bool keepViewDataFile(const EXPLORER_MODEL& model, VIEW view, const std::string& prefix,
                      std::string& name, std::string& error) {
  FIELD_2D values;
  computeViewData(model, view, dataFileFirstRowAtTop(DATA_FILE_KIND::NPY), values);
  return keepNewFile(
      prefix, ".npy",
      [&](FILE* file, std::string& reason) {
        return writeDataFile(file, DATA_FILE_KIND::NPY, values, reason);
      },
      name, error);
}

bool keepProfileFile(const EXPLORER_MODEL& model, const std::string& prefix, std::string& name,
                     std::string& error) {
  const std::vector<PROFILE_BIN>& bins = model.profile();
  return keepNewFile(
      prefix, ".csv",
      [&](FILE* file, std::string& reason) { return writeProfileCsv(file, bins, reason); }, name,
      error);
}

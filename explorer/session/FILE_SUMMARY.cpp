/*
 * Builds the one-line account of a file that was read. describeRead takes the size, format and
 * notes from the model, calls the other functions for their parts, and joins on only the parts
 * that are not empty.
 */
#include "FILE_SUMMARY.h"

#include <cstdio>

#include "PHYSICAL_READOUT.h"

std::string describeHow(const FIELD_FILE_INFO& info) {
  std::string how;
  for (const std::string* part :
       {&info.type, &info.byteOrder, &info.order, &info.scaling, &info.orientation}) {
    if (!part->empty()) {
      // The comma goes in only once how holds something, so empty parts leave no stray separator.
      how += (how.empty() ? "" : ", ") + *part;
    }
  }
  return how;
}

std::string describeMissing(long long cells, double mean) {
  if (cells <= 0) {
    return "";
  }
  char line[128];
  // A count of 1 gives "1 missing cell", 12 gives "12 missing cells".
  std::snprintf(line, sizeof(line), "%lld missing cell%s taken as the mean %.6g", cells,
                cells == 1 ? "" : "s", mean);
  return line;
}

std::string describeRead(const std::string& name, const EXPLORER_MODEL& model) {
  char size[64];
  std::snprintf(size, sizeof(size), " of %d x %d cells", model.xRes(), model.yRes());
  std::string line = " Read " + name + ": " + model.fileInfo().format + size;
  const std::string how = describeHow(model.fileInfo());
  if (!how.empty()) {
    line += " (" + how + ")";
  }
  if (!model.fileLevelsNote().empty()) {
    line += "; " + model.fileLevelsNote();
  }
  const std::string missing = describeMissing(model.missingCells(), model.missingFill());
  if (!missing.empty()) {
    line += "; " + missing;
  }
  const std::string cells = describeCellSize(model.cellGeometry());
  if (!cells.empty()) {
    line += "; " + cells;
  }
  return line;
}

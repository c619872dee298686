// Writing views as files: the headless --save run, and the window's `w`
// (each pane as shown and as .npy data, plus the picture in grey, under new
// names). A target named .npy, .tif, .tiff, .fits, .fit or .fts
// (dataFileKindOf, any case) gets the view's values as 32-bit floats
// (computeViewData, VIEW_TABLE.h and VIEW_DATA.h); any other name a PNG.
#ifndef SAVED_VIEWS_H
#define SAVED_VIEWS_H

#include <string>
#include <vector>

#include "COLORMAP.h"
#include "EXPLORER_MODEL.h"
#include "EXPLORER_OPTIONS.h"
#include "OUTPUT_FILES.h"

// Writes the view into the batch for `target`: its values for a data file
// name, else a PNG in the map.
bool addViewFile(OUTPUT_BATCH& batch, const EXPLORER_MODEL& model, VIEW view, COLORMAP map,
                 const std::string& target, std::string& error);

// The whole headless run (--save and --profile): every file written beside
// its target, then all renamed; false with
// a message naming the file when one cannot be written (no file replaced).
bool saveRequestedViews(const EXPLORER_MODEL& model, const EXPLORER_OPTIONS& options,
                        std::string& error);

// Writes the view under a new name "<prefix><n>.png" that no earlier file
// has; the name comes back in `name`.
bool keepViewFile(const EXPLORER_MODEL& model, VIEW view, COLORMAP map, const std::string& prefix,
                  std::string& name, std::string& error);

// Writes the view's values as .npy under a new name "<prefix><n>.npy".
bool keepViewDataFile(const EXPLORER_MODEL& model, VIEW view, const std::string& prefix,
                      std::string& name, std::string& error);

// Writes the radial profile as CSV under a new name "<prefix><n>.csv".
bool keepProfileFile(const EXPLORER_MODEL& model, const std::string& prefix, std::string& name,
                     std::string& error);

#endif

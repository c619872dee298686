// Writing views as files: the headless --save run, and the window's `w`
// (each pane as shown and as .npy data, plus the picture in grey, under new
// names, or as bytes for a web page). A target named .npy, .tif, .tiff, .fits, .fit or .fts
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
#include "SPACE_SCALE.h"

// Writes the view into the batch for `target`: its values for a data file
// name, else a PNG in the map, a space view drawn through `scale` (a scale
// that cannot be applied is an error).
bool addViewFile(OUTPUT_BATCH& batch, const EXPLORER_MODEL& model, VIEW view, COLORMAP map,
                 const std::string& target, std::string& error,
                 const SPACE_SCALE& scale = SPACE_SCALE());

// The whole headless run (--save and --profile): every file written beside
// its target, then all renamed; false with
// a message naming the file when one cannot be written (no file replaced).
bool saveRequestedViews(const EXPLORER_MODEL& model, const EXPLORER_OPTIONS& options,
                        std::string& error);

// One file of the window's `w`: named prefix + a number + suffix, written
// by `write`, which reads the model when it runs.
struct SHOWN_VIEW_FILE {
  std::string prefix;
  std::string suffix;
  FILE_WRITER write;
};

// The files `w` writes of what the panes show: each pane as shown (a PNG in
// its map) and its values (.npy), the picture in grey, the filtered field
// and the weights as the mask view holds them (grey PNGs; loaded again with
// no filter, the weights give the same filtered field), and the radial
// profile (CSV). The window keeps them under new names (keepNewFile), a web
// page gets their bytes (writeToBytes).
// The space pane's PNG is drawn through `scale`, as the pane shows it.
std::vector<SHOWN_VIEW_FILE> shownViewFiles(const EXPLORER_MODEL& model, VIEW spaceView,
                                            COLORMAP spaceMap, VIEW spectrumView,
                                            COLORMAP spectrumMap,
                                            const SPACE_SCALE& scale = SPACE_SCALE());

#endif

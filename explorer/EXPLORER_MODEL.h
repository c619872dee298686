// EXPLORER_MODEL: the explorer's data, apart from any window: the picture
// (with its painted cells), where it came from, its spectrum kept up to date
// with every edit, and the views computed from them on demand.
#ifndef EXPLORER_MODEL_H
#define EXPLORER_MODEL_H

#include <string>

#include "FIELD_2D.h"
#include "PICTURE_INPUT.h"
#include "REAL_SPECTRUM.h"
#include "VIEW_MAPS.h"
#include "VIEW_NAMES.h"

class EXPLORER_MODEL {
 public:
  // Reads the file; false with a message naming it, the model unchanged.
  bool load(const std::string& fileName, std::string& error);
  // Takes a picture already read (tests, and the file's second reading).
  void adopt(LOADED_PICTURE&& picture, const std::string& fileName);

  const FIELD_2D& picture() const { return _picture.cells; }
  PICTURE_KIND kind() const { return _picture.kind; }
  bool rawField() const { return _picture.kind == PICTURE_KIND::RAW_FIELD; }
  const std::string& fileName() const { return _fileName; }
  const REAL_SPECTRUM& spectrum() const { return _spectrum; }
  int xRes() const { return _picture.cells.xRes(); }
  int yRes() const { return _picture.cells.yRes(); }
  // Counts every change of the picture (loads and strokes).
  long revision() const { return _revision; }

  // Sets every cell within `radius` cells of (x, y) to `value`; true when a
  // cell changed. The spectrum follows at once.
  bool paint(double x, double y, double radius, float value);

  // The view as values in [0, 1] of the field's size, and its range.
  void computeView(VIEW view, FIELD_2D& out, VIEW_RANGE& range) const;

 private:
  void transform();

  LOADED_PICTURE _picture;
  std::string _fileName;
  REAL_SPECTRUM _spectrum;
  long _revision = 0;
};

#endif

// What the viewer's window should show, worked out independently of the
// viewer: a picture of cell values and the view (picture size the view
// assumes, zoom, centre) give the expected grey of every window pixel, and a
// grabbed window is compared against it, skipping pixels on cell edges.
#ifndef VIEW_MODEL_H
#define VIEW_MODEL_H

#include <string>
#include <vector>

#include "window_harness.h"

// Cell values as they are shown, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<float> value;
  float at(int column, int rowFromTop) const { return value[column + rowFromTop * width]; }
  float& at(int column, int rowFromTop) { return value[column + rowFromTop * width]; }
};

// The grey levels of a decoded PNG, in [0, 1].
Picture pictureFromImage(const harness::Image& image);

// The picture's cells mapped linearly onto [0, 1], the way the viewer's `n`
// does: minimum from the cells, maximum never below 0.
Picture normalizedPicture(const Picture& picture);

// The real or imaginary part of the picture's 2-D DFT, computed naively in
// double precision, quadrant-shifted and divided by the number of cells. The
// picture must be square.
Picture spectrumPicture(const Picture& picture, bool imaginary);

struct View {
  int xRes = 400;  // the picture size the view assumes
  int yRes = 400;
  float zoom = 1.0f;
  float cx = 0.5f;
  float cy = 0.5f;
};

// The background grey of the window.
constexpr float kBackground = 0.1f;

// Expected byte at window pixel (x, y) of an 850 by 850 window; false when
// the pixel lies within `margin` pixels of a cell or picture edge.
bool expectedGrey(const Picture& picture, const View& view, int x, int y, int& grey,
                  double margin = 1.5);

// Number of pixels that differ from the model by more than `tolerance` in
// any channel; `first` describes the first of them.
int countMismatches(const harness::Image& image, const Picture& picture, const View& view,
                    std::string& first, int tolerance = 3);

#endif

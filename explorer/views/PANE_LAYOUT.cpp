/*
 * Splits the window into two panes of equal width and converts between window pixels and cell
 * coordinates. Both conversions take their scale from cellSize and flip y, so they undo each other
 * except for the half pixel cellUnderPixel adds to reach the pixel's centre.
 */
#include "PANE_LAYOUT.h"

#include <algorithm>

PANE_RECT paneRect(int windowWidth, int windowHeight, bool panelShown, int pane) {
  // The panel gets at most half the window: at 600 pixels wide it takes 300, leaving 150 for each
  // pane.
  const int left = panelShown ? std::min(kPanelWidth, windowWidth / 2) : 0;
  const int width = std::max(1, (windowWidth - left) / 2);
  PANE_RECT rect;
  rect.x = left + pane * width;
  rect.y = 0;
  rect.width = width;
  rect.height = std::max(1, windowHeight);
  return rect;
}

double cellSize(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera) {
  // The tighter direction decides: an 800 x 600 pane over 400 x 200 cells gives min(2, 3) = 2
  // pixels per cell.
  const double fit =
      std::min(static_cast<double>(pane.width) / xRes, static_cast<double>(pane.height) / yRes);
  return fit * camera.zoom;
}

void cellUnderPixel(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera, int px, int py,
                    double& cx, double& cy) {
  const double size = cellSize(pane, xRes, yRes, camera);
  // pixel centres, y measured upwards from the pane's centre
  const double fromCentreX = (px + 0.5) - (pane.x + pane.width / 2.0) - camera.panX;
  const double fromCentreY = (pane.y + pane.height / 2.0) - (py + 0.5) - camera.panY;
  cx = xRes / 2.0 + fromCentreX / size;
  cy = yRes / 2.0 + fromCentreY / size;
}

void pixelOfCell(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera, double cx,
                 double cy, double& px, double& py) {
  const double size = cellSize(pane, xRes, yRes, camera);
  px = pane.x + pane.width / 2.0 + camera.panX + (cx - xRes / 2.0) * size;
  py = pane.y + pane.height / 2.0 - camera.panY - (cy - yRes / 2.0) * size;
}

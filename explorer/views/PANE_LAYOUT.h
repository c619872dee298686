// Where the explorer's two panes lie in the window and how their pixels map
// onto cells. The panel, when shown, takes a strip on the left; the rest is
// split into the space pane (left) and the spectrum pane (right). Both panes
// show the whole field fitted with square cells, then zoomed by `zoom`
// about its centre and moved by the pan; the two panes share one pan and
// zoom, so a cell of the picture and the frequency drawn at the same place
// of the other pane move together. Pixel coordinates are GLUT's: x to the
// right, y down from the window's top; cell y counts up from the bottom.
#ifndef PANE_LAYOUT_H
#define PANE_LAYOUT_H

struct PANE_RECT {
  int x = 0;  // left edge, pixels from the window's left
  int y = 0;  // top edge, pixels from the window's top
  int width = 0;
  int height = 0;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

struct CAMERA {
  double zoom = 1;  // 1: the field fits the pane
  double panX = 0;  // offset of the field's centre from the pane's, in pixels
  double panY = 0;  // (panY upwards)
};

const int kPanelWidth = 360;

// Pane 0 (space) or 1 (spectrum).
PANE_RECT paneRect(int windowWidth, int windowHeight, bool panelShown, int pane);

// Pixels per cell in a pane.
double cellSize(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera);

// The cell coordinates (continuous: cell (i, j) covers [i, i + 1) x
// [j, j + 1)) under window pixel (px, py) of a pane.
void cellUnderPixel(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera, int px, int py,
                    double& cx, double& cy);

// Window pixel (GLUT's y down) of continuous cell coordinates.
void pixelOfCell(const PANE_RECT& pane, int xRes, int yRes, const CAMERA& camera, double cx,
                 double cy, double& px, double& py);

#endif

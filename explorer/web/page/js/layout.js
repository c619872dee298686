// Where the two panes lie in the page and how their pixels map onto cells:
// the same formulas as the window's (explorer/views/PANE_LAYOUT.cpp), so a
// page and a window of the same size show the same cells at the same pixels.
// The panel, when shown, takes a strip on the left; the rest is split into
// the space pane (left) and the spectrum pane (right), both showing the whole
// field fitted with square cells, then zoomed and moved by one shared camera.
// Pixels: x to the right, y down from the page's top; cell y counts up from
// the field's bottom row.

export const kPanelWidth = 360;

// C++'s integer division of non-negative ints.
const half = (n) => Math.trunc(n / 2);

// Pane 0 (space) or 1 (spectrum) of a page of that size.
export function paneRect(windowWidth, windowHeight, panelShown, pane) {
  const left = panelShown ? Math.min(kPanelWidth, half(windowWidth)) : 0;
  const width = Math.max(1, half(windowWidth - left));
  return { x: left + pane * width, y: 0, width, height: Math.max(1, windowHeight) };
}

export function rectContains(rect, px, py) {
  return px >= rect.x && px < rect.x + rect.width && py >= rect.y && py < rect.y + rect.height;
}

// Pixels per cell.
export function cellSize(rect, xRes, yRes, camera) {
  const fit = Math.min(rect.width / xRes, rect.height / yRes);
  return fit * camera.zoom;
}

// The continuous cell (cell (i, j) covers [i, i + 1) x [j, j + 1)) under the
// centre of integer pixel (px, py).
export function cellUnderPixel(rect, xRes, yRes, camera, px, py) {
  const size = cellSize(rect, xRes, yRes, camera);
  const fromCentreX = px + 0.5 - (rect.x + rect.width / 2) - camera.panX;
  const fromCentreY = rect.y + rect.height / 2 - (py + 0.5) - camera.panY;
  return { x: xRes / 2 + fromCentreX / size, y: yRes / 2 + fromCentreY / size };
}

// The pixel (y down) of continuous cell coordinates.
export function pixelOfCell(rect, xRes, yRes, camera, cx, cy) {
  const size = cellSize(rect, xRes, yRes, camera);
  return {
    x: rect.x + rect.width / 2 + camera.panX + (cx - xRes / 2) * size,
    y: rect.y + rect.height / 2 - camera.panY - (cy - yRes / 2) * size,
  };
}

// The pane under a pixel, -1 for neither.
export function paneAt(windowWidth, windowHeight, panelShown, px, py) {
  for (let pane = 0; pane < 2; pane++) {
    if (rectContains(paneRect(windowWidth, windowHeight, panelShown, pane), px, py)) {
      return pane;
    }
  }
  return -1;
}

// The camera both panes share, as the window moves it (explorer_window.cpp):
// zoom 1 fits the field to the pane, the pan is the offset of the field's
// centre from the pane's in pixels (panY upwards). A left drag pans by the
// pixels moved; a right drag zooms by 1 % a pixel (down zooms in) about the
// panes' centres; the wheel zooms the same way.
import { cellSize } from "./layout.js";

export const kLeastZoom = 0.05;
export const kMostZoom = 400;

export function resetCamera() {
  return { zoom: 1, panX: 0, panY: 0 };
}

export function isReset(camera) {
  return camera.zoom === 1 && camera.panX === 0 && camera.panY === 0;
}

// A drag of (dx, dy) pixels, y down.
export function pannedBy(camera, dx, dy) {
  return { zoom: camera.zoom, panX: camera.panX + dx, panY: camera.panY - dy };
}

// Zoomed by `factor` about the panes' centres, within the zoom's limits. The
// pan follows the zoom actually made, so that the cell at the centre stays
// there at the limits too.
export function zoomedBy(camera, factor) {
  // a drag far up in one move would turn the field over: the window skips it
  if (!(factor > 0.05)) {
    return camera;
  }
  const zoom = Math.max(kLeastZoom, Math.min(kMostZoom, camera.zoom * factor));
  const made = zoom / camera.zoom;
  return { zoom, panX: camera.panX * made, panY: camera.panY * made };
}

// A right drag of dy pixels down.
export function zoomedByDrag(camera, dy) {
  return zoomedBy(camera, 1 + 0.01 * dy);
}

// A wheel turn of deltaY pixels (positive: towards the user, which zooms out,
// as maps do); a notch of 100 pixels is a factor of 1.25.
export function zoomedByWheel(camera, deltaY) {
  return zoomedBy(camera, Math.pow(1.25, -deltaY / 100));
}

// The cell at the panes' centre, what the address keeps with the zoom.
export function centreCell(camera, rect, xRes, yRes) {
  const size = cellSize(rect, xRes, yRes, camera);
  return { x: xRes / 2 - camera.panX / size, y: yRes / 2 - camera.panY / size };
}

// The camera that shows cell (x, y) at the panes' centre at that zoom.
export function cameraAt(zoom, x, y, rect, xRes, yRes) {
  const z = Math.max(kLeastZoom, Math.min(kMostZoom, zoom));
  const camera = { zoom: z, panX: 0, panY: 0 };
  const size = cellSize(rect, xRes, yRes, camera);
  camera.panX = (xRes / 2 - x) * size;
  camera.panY = (yRes / 2 - y) * size;
  return camera;
}

// The pane layout against values worked out by hand from the window's
// formulas (explorer/views/PANE_LAYOUT.cpp), for lopsided pages and fields,
// and the camera's moves (explorer_window.cpp's drags).
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { cameraAt, centreCell, isReset, pannedBy, resetCamera, zoomedBy, zoomedByDrag, zoomedByWheel }
    from "../js/camera.js";
import { cellSize, cellUnderPixel, kPanelWidth, paneAt, paneRect, pixelOfCell } from "../js/layout.js";

const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, not ${expected}`);

describe("paneRect", () => {
  // [page width, height, panel shown, pane, x, y, width, height]
  const table = [
    [1280, 760, true, 0, 360, 0, 460, 760],
    [1280, 760, true, 1, 820, 0, 460, 760],
    [1280, 760, false, 0, 0, 0, 640, 760],
    [1280, 760, false, 1, 640, 0, 640, 760],
    // odd widths: the pane's width rounds down, the last pixel column is no pane's
    [1001, 333, true, 0, 360, 0, 320, 333],
    [1001, 333, true, 1, 680, 0, 320, 333],
    [1001, 333, false, 1, 500, 0, 500, 333],
    // a page narrower than twice the panel: the panel takes half of it
    [500, 200, true, 0, 250, 0, 125, 200],
    [500, 200, true, 1, 375, 0, 125, 200],
    [719, 90, true, 1, 359 + 180, 0, 180, 90],
    // degenerate pages keep a pane of a pixel
    [1, 0, false, 0, 0, 0, 1, 1],
    [1, 0, false, 1, 1, 0, 1, 1],
  ];
  for (const [w, h, shown, pane, x, y, width, height] of table) {
    test(`${w} x ${h}, panel ${shown ? "shown" : "hidden"}, pane ${pane}`, () => {
      assert.deepEqual(paneRect(w, h, shown, pane), { x, y, width, height });
    });
  }
  test("the panel is the window's 360 pixels", () => assert.equal(kPanelWidth, 360));
});

describe("cells and pixels", () => {
  const rect = { x: 360, y: 0, width: 460, height: 760 };
  test("cellSize fits the field's narrower way, times the zoom", () => {
    near(cellSize(rect, 300, 200, { zoom: 1, panX: 0, panY: 0 }), 460 / 300, "300 x 200");
    near(cellSize(rect, 300, 200, { zoom: 2, panX: 0, panY: 0 }), 2 * 460 / 300, "zoomed");
    near(cellSize(rect, 100, 400, { zoom: 1, panX: 0, panY: 0 }), 760 / 400, "tall field");
  });
  // [camera, pixel x, y, cell x, y]: 300 x 200 cells in the rect above
  const table = [
    // the pane's centre pixel: the field's centre, half a pixel on each way
    [{ zoom: 1, panX: 0, panY: 0 }, 590, 380, 150 + 0.5 / (460 / 300), 100 - 0.5 / (460 / 300)],
    // zoom 2, the field moved 10 right and 20 down: pixel (400, 100)
    [{ zoom: 2, panX: 10, panY: -20 }, 400, 100, 84.94565217391305, 197.66304347826087],
    // the pane's top left pixel at zoom 1: x = 150 - 229.5 / 1.5333, y = 100 + 379.5 / 1.5333
    [{ zoom: 1, panX: 0, panY: 0 }, 360, 0, 0.32608695652173, 347.5],
  ];
  for (const [camera, px, py, cx, cy] of table) {
    test(`pixel (${px}, ${py}) at zoom ${camera.zoom}, pan (${camera.panX}, ${camera.panY})`, () => {
      const cell = cellUnderPixel(rect, 300, 200, camera, px, py);
      near(cell.x, cx, "cell x", 1e-9);
      near(cell.y, cy, "cell y", 1e-9);
      // and back: the pixel's centre
      const pixel = pixelOfCell(rect, 300, 200, camera, cell.x, cell.y);
      near(pixel.x, px + 0.5, "pixel x");
      near(pixel.y, py + 0.5, "pixel y");
    });
  }
  test("cell y counts up while pixel y counts down", () => {
    const camera = { zoom: 3, panX: 0, panY: 0 };
    const top = cellUnderPixel(rect, 300, 200, camera, 500, 10);
    const bottom = cellUnderPixel(rect, 300, 200, camera, 500, 700);
    assert.ok(top.y > bottom.y);
    assert.equal(top.x, bottom.x);
  });
  test("paneAt: the panel strip, the panes, the odd last column", () => {
    assert.equal(paneAt(1001, 333, true, 359, 5), -1);
    assert.equal(paneAt(1001, 333, true, 360, 5), 0);
    assert.equal(paneAt(1001, 333, true, 679, 332), 0);
    assert.equal(paneAt(1001, 333, true, 680, 0), 1);
    assert.equal(paneAt(1001, 333, true, 999, 0), 1);
    assert.equal(paneAt(1001, 333, true, 1000, 0), -1);
    assert.equal(paneAt(1001, 333, true, 700, 333), -1);
    assert.equal(paneAt(1001, 333, false, 0, 0), 0);
  });
});

describe("camera", () => {
  test("a left drag pans by the pixels moved, y up", () => {
    assert.deepEqual(pannedBy({ zoom: 2, panX: 5, panY: 5 }, 7, -3), { zoom: 2, panX: 12, panY: 8 });
  });
  test("a right drag zooms by 1 % a pixel about the centre, the pan with it", () => {
    const c = zoomedByDrag({ zoom: 2, panX: 10, panY: -4 }, 50);
    near(c.zoom, 3, "zoom");
    near(c.panX, 15, "panX");
    near(c.panY, -6, "panY");
    const out = zoomedByDrag({ zoom: 2, panX: 10, panY: -4 }, -50);
    near(out.zoom, 1, "zoomed out");
    near(out.panX, 5, "panX out");
  });
  test("a drag far up in one move is passed over, as the window does", () => {
    const c = { zoom: 2, panX: 1, panY: 1 };
    assert.deepEqual(zoomedByDrag(c, -95), c);
    assert.deepEqual(zoomedByDrag(c, -200), c);
  });
  test("the zoom stays within 0.05 and 400, the centre cell with it", () => {
    const most = zoomedBy({ zoom: 300, panX: 30, panY: 60 }, 2);
    near(most.zoom, 400, "most");
    near(most.panX, 40, "panX follows the zoom made");
    near(most.panY, 80, "panY");
    near(zoomedBy({ zoom: 0.06, panX: 0, panY: 0 }, 0.5).zoom, 0.05, "least");
  });
  test("the wheel: a notch towards the user zooms out by 1.25, away zooms in", () => {
    near(zoomedByWheel(resetCamera(), 100).zoom, 0.8, "towards");
    near(zoomedByWheel(resetCamera(), -100).zoom, 1.25, "away");
  });
  test("the centre cell and back, on a lopsided pane and field", () => {
    const rect = { x: 250, y: 0, width: 125, height: 200 };
    for (const camera of [{ zoom: 1, panX: 0, panY: 0 }, { zoom: 7.5, panX: -33, panY: 12.25 },
                          { zoom: 0.3, panX: 4, panY: -90 }]) {
      const centre = centreCell(camera, rect, 333, 71);
      const again = cameraAt(camera.zoom, centre.x, centre.y, rect, 333, 71);
      near(again.zoom, camera.zoom, "zoom");
      near(again.panX, camera.panX, "panX", 1e-9);
      near(again.panY, camera.panY, "panY", 1e-9);
      // the centre cell is what lies under the pane's centre
      const size = cellSize(rect, 333, 71, camera);
      near(centre.x, 333 / 2 - camera.panX / size, "x");
      near(centre.y, 71 / 2 - camera.panY / size, "y");
    }
    assert.ok(isReset(resetCamera()));
    assert.ok(!isReset({ zoom: 1, panX: 1, panY: 0 }));
  });
});

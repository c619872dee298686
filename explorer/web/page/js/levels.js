// The level of a pane's pyramid the page draws and the tiles of it the pane
// shows, as the window chooses them (levelOfDetail in
// explorer/views/VIEW_PYRAMID.cpp, PANE_TILES::prepare in
// explorer/window/pane_tiles.cpp): mean views the coarsest level with at
// least one cell a pixel, largest views the finest whose cells are at least
// a pixel wide; the tiles over the cells under the pane, one cell more each
// way. A view of another size than the field (the spectrogram) is stretched
// over the field's cells.
import { cellSize, cellUnderPixel } from "./layout.js";

export function levelOfDetail(cellsPerPixel, levels, everyCellShown) {
  if (levels <= 1 || !(cellsPerPixel > 1)) {
    return 0;
  }
  // a little slack, so that an exact power of two is not lost to rounding
  const exponent = Math.log2(cellsPerPixel);
  const level = everyCellShown ? Math.ceil(exponent - 1e-9) : Math.floor(exponent + 1e-9);
  return Math.max(0, Math.min(levels - 1, level));
}

// The size of level `level` over an n-cell level 0.
export function levelSide(n, level) {
  for (let i = 0; i < level; i++) {
    n = Math.trunc((n + 1) / 2);
  }
  return n;
}

export function boxEmpty(box) {
  return box.x1 <= box.x0 || box.y1 <= box.y0;
}

// The cells of level `level` that pool the level-0 cells of `box`.
export function boxAtLevel(box, level) {
  if (boxEmpty(box)) {
    return { x0: 0, y0: 0, x1: 0, y1: 0 };
  }
  return {
    x0: box.x0 >> level,
    y0: box.y0 >> level,
    x1: ((box.x1 - 1) >> level) + 1,
    y1: ((box.y1 - 1) >> level) + 1,
  };
}

// The level the pane needs and the tiles [column, row] of it on screen.
//   rect, camera      the pane and the shared camera (layout.js)
//   field             {width, height}: the cells the camera lays out
//   levels            [[w0, h0], [w1, h1], ...]: the pane's pyramid
//   pooling           "mean", "largest" or "farthest"
//   tileSide          cells a tile has across
//   devicePixels      device pixels a page pixel holds (1 in a window)
export function visibleTiles(rect, camera, field, levels, pooling, tileSide, devicePixels = 1) {
  const none = { level: 0, box: { x0: 0, y0: 0, x1: 0, y1: 0 }, tiles: [] };
  if (!levels || levels.length === 0 || field.width <= 0 || field.height <= 0) {
    return none;
  }
  const [w, h] = levels[0];
  if (w <= 0 || h <= 0) {
    return none;
  }
  // view cells a field cell holds, each way
  const sx = w / field.width;
  const sy = h / field.height;
  const pixel = cellSize(rect, field.width, field.height, camera) * devicePixels;
  const level = levelOfDetail(Math.max(sx, sy) / pixel, levels.length, pooling !== "mean");
  const topLeft = cellUnderPixel(rect, field.width, field.height, camera, rect.x, rect.y);
  const bottomRight = cellUnderPixel(
    rect, field.width, field.height, camera, rect.x + rect.width - 1, rect.y + rect.height - 1);
  const left = topLeft.x * sx;
  const top = topLeft.y * sy;
  const right = bottomRight.x * sx;
  const bottom = bottomRight.y * sy;
  // clamped before the truncation: a pan far off the field gives any number
  const within = (v, n) => Math.trunc(Math.max(0, Math.min(n, v)));
  const onScreen = {
    x0: within(Math.floor(left - 1), w),
    y0: within(Math.floor(bottom - 1), h),
    x1: within(Math.ceil(right + 1), w),
    y1: within(Math.ceil(top + 1), h),
  };
  if (boxEmpty(onScreen)) {
    return { level, box: onScreen, tiles: [] };
  }
  const shown = boxAtLevel(onScreen, level);
  const tiles = [];
  for (let row = Math.trunc(shown.y0 / tileSide); row <= Math.trunc((shown.y1 - 1) / tileSide); row++) {
    for (let column = Math.trunc(shown.x0 / tileSide);
         column <= Math.trunc((shown.x1 - 1) / tileSide); column++) {
      tiles.push([column, row]);
    }
  }
  return { level, box: onScreen, tiles };
}

// The cells [x0, x1) x [y0, y1) of level `level` that tile (column, row) covers.
export function tileCells(levels, level, column, row, tileSide) {
  const [lw, lh] = levels[level];
  return {
    x0: column * tileSide,
    y0: row * tileSide,
    x1: Math.min(lw, (column + 1) * tileSide),
    y1: Math.min(lh, (row + 1) * tileSide),
  };
}

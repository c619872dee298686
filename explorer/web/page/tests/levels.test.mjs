// The level choice and the tiles on screen, against the window's rules
// (levelOfDetail in explorer/views/VIEW_PYRAMID.cpp, PANE_TILES::prepare)
// with values worked out by hand.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { boxAtLevel, levelOfDetail, levelSide, tileCells, visibleTiles } from "../js/levels.js";

describe("levelOfDetail", () => {
  // [cells a pixel, levels, every cell shown (largest views), level]
  const table = [
    [0.25, 6, false, 0], [0.25, 6, true, 0],
    [1, 6, false, 0], [1, 6, true, 0],
    [1.5, 6, false, 0], [1.5, 6, true, 1],
    [2, 6, false, 1], [2, 6, true, 1],
    // an exact power of two a hair off by rounding keeps its level
    [2 - 1e-12, 6, false, 1], [2 + 1e-12, 6, true, 1],
    [3, 6, false, 1], [3, 6, true, 2],
    [4, 6, false, 2], [4, 6, true, 2],
    [7.9, 6, false, 2], [7.9, 6, true, 3],
    // at most the coarsest level
    [1000, 6, false, 5], [1000, 6, true, 5],
    // one level, or no sensible number: level 0
    [16, 1, false, 0], [16, 0, true, 0], [NaN, 6, false, 0], [-3, 6, true, 0],
    [Infinity, 6, false, 5],
  ];
  for (const [cellsPerPixel, levels, everyCellShown, level] of table) {
    test(`${cellsPerPixel} cells a pixel of ${levels} levels, ${everyCellShown ? "largest" : "mean"}`, () => {
      assert.equal(levelOfDetail(cellsPerPixel, levels, everyCellShown), level);
    });
  }
});

describe("levels and boxes", () => {
  test("levelSide halves rounding up, down to 1", () => {
    assert.deepEqual([0, 1, 2, 3, 4].map((l) => levelSide(5, l)), [5, 3, 2, 1, 1]);
    assert.deepEqual([0, 1, 2, 3].map((l) => levelSide(600, l)), [600, 300, 150, 75]);
    assert.equal(levelSide(1000, 3), 125);
    assert.equal(levelSide(1000, 4), 63);
  });
  test("boxAtLevel: the coarse cells that pool the box", () => {
    assert.deepEqual(boxAtLevel({ x0: 3, y0: 0, x1: 9, y1: 2 }, 1), { x0: 1, y0: 0, x1: 5, y1: 1 });
    assert.deepEqual(boxAtLevel({ x0: 3, y0: 5, x1: 9, y1: 17 }, 2), { x0: 0, y0: 1, x1: 3, y1: 5 });
    assert.deepEqual(boxAtLevel({ x0: 4, y0: 4, x1: 4, y1: 9 }, 1), { x0: 0, y0: 0, x1: 0, y1: 0 });
  });
  test("tileCells: the last tile of a level is cut at its edge", () => {
    const levels = [[1000, 600], [500, 300]];
    assert.deepEqual(tileCells(levels, 0, 3, 2, 256), { x0: 768, y0: 512, x1: 1000, y1: 600 });
    assert.deepEqual(tileCells(levels, 1, 1, 0, 256), { x0: 256, y0: 0, x1: 500, y1: 256 });
  });
});

// The levels of a 1000 x 600 pyramid
const kLevels = [[1000, 600], [500, 300], [250, 150], [125, 75], [63, 38], [32, 19], [16, 10],
                 [8, 5], [4, 3], [2, 2], [1, 1]];
// a 1280 x 760 page with the panel: pane 0
const kRect = { x: 360, y: 0, width: 460, height: 760 };
const kField = { width: 1000, height: 600 };

describe("visibleTiles", () => {
  test("the whole field: 0.46 pixels a cell, 2.17 cells a pixel", () => {
    const camera = { zoom: 1, panX: 0, panY: 0 };
    const mean = visibleTiles(kRect, camera, kField, kLevels, "mean", 256);
    assert.equal(mean.level, 1);
    assert.deepEqual(mean.box, { x0: 0, y0: 0, x1: 1000, y1: 600 });
    assert.deepEqual(mean.tiles, [[0, 0], [1, 0], [0, 1], [1, 1]]);
    const largest = visibleTiles(kRect, camera, kField, kLevels, "largest", 256);
    assert.equal(largest.level, 2);
    assert.deepEqual(largest.tiles, [[0, 0]]);
    assert.equal(visibleTiles(kRect, camera, kField, kLevels, "farthest", 256).level, 2);
  });
  test("twice the device pixels: a level finer", () => {
    const camera = { zoom: 1, panX: 0, panY: 0 };
    assert.equal(visibleTiles(kRect, camera, kField, kLevels, "mean", 256, 2).level, 0);
    assert.equal(visibleTiles(kRect, camera, kField, kLevels, "largest", 256, 2).level, 1);
  });
  test("zoomed 4 and moved: the cells under the pane's corners and one more", () => {
    // 1.84 pixels a cell; the top left pixel's centre is cell (320.92, 533.42),
    // the bottom right's (570.38, 120.92)
    const camera = { zoom: 4, panX: 100, panY: -50 };
    const need = visibleTiles(kRect, camera, kField, kLevels, "mean", 256);
    assert.equal(need.level, 0);
    assert.deepEqual(need.box, { x0: 319, y0: 119, x1: 572, y1: 535 });
    assert.deepEqual(need.tiles, [[1, 0], [2, 0], [1, 1], [2, 1], [1, 2], [2, 2]]);
    // smaller tiles: more of them, the same box
    const small = visibleTiles(kRect, camera, kField, kLevels, "mean", 100);
    assert.deepEqual(small.box, need.box);
    assert.equal(small.tiles.length, (5 - 3 + 1) * (5 - 1 + 1));
  });
  test("panned off the field: nothing to show", () => {
    const camera = { zoom: 2, panX: 5000, panY: 0 };
    const need = visibleTiles(kRect, camera, kField, kLevels, "mean", 256);
    assert.deepEqual(need.tiles, []);
  });
  test("a view of another size than the field is stretched over it", () => {
    // a spectrogram of 40 frames by 128 bins over the 1000 x 600 field: 0.21
    // of its cells a field cell up, fewer than one a pixel
    const spectrogram = [[40, 128], [20, 64], [10, 32], [5, 16], [3, 8], [2, 4], [1, 2], [1, 1]];
    const need = visibleTiles(kRect, { zoom: 1, panX: 0, panY: 0 }, kField, spectrogram, "largest", 256);
    assert.equal(need.level, 0);
    assert.deepEqual(need.box, { x0: 0, y0: 0, x1: 40, y1: 128 });
    assert.deepEqual(need.tiles, [[0, 0]]);
    // 20000 frames by 3000 bins: 20 of its cells a field cell across, 43.5 a pixel
    const long = [[20000, 3000], [10000, 1500], [5000, 750], [2500, 375], [1250, 188], [625, 94],
                  [313, 47], [157, 24]];
    assert.equal(visibleTiles(kRect, { zoom: 1, panX: 0, panY: 0 }, kField, long, "largest", 256).level, 6);
  });
  test("no levels yet: nothing", () => {
    assert.deepEqual(visibleTiles(kRect, { zoom: 1, panX: 0, panY: 0 }, kField, [], "mean", 256).tiles, []);
  });
});

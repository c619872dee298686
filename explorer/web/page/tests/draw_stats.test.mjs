// The page's draw counts: every frame counts, a pane's revision is taken only
// when the pane was drawn whole, never goes back, and each pane keeps its own;
// a pane is whole as of the oldest revision among the tiles it needs.
import assert from "node:assert/strict";
import { test } from "node:test";

import { DrawStats } from "../js/draw_stats.js";
import { paneDrawnRevision } from "../js/ready.js";
import { TileCache } from "../js/tile_cache.js";

test("frames, revisions shown and their times, pane by pane", () => {
  let clock = 100;
  const stats = new DrawStats(() => clock);
  assert.equal(stats.frames, 0);
  assert.deepEqual(stats.panes.map((p) => p.revision), [-1, -1]);

  stats.drawn([null, 3]);
  assert.equal(stats.frames, 1);
  assert.deepEqual(stats.panes[0], { revision: -1, at: null, shown: 0 }, "pane 0 not current");
  assert.deepEqual(stats.panes[1], { revision: 3, at: 100, shown: 1 });

  clock = 130;
  stats.drawn([2, 3]);  // pane 1 again at the same revision: nothing new shown
  assert.deepEqual(stats.panes[0], { revision: 2, at: 130, shown: 1 });
  assert.deepEqual(stats.panes[1], { revision: 3, at: 100, shown: 1 }, "same revision keeps its time");

  clock = 150;
  stats.drawn([1, 7]);  // an older revision of pane 0 never replaces a newer
  assert.deepEqual(stats.panes[0], { revision: 2, at: 130, shown: 1 });
  assert.deepEqual(stats.panes[1], { revision: 7, at: 150, shown: 2 });
  assert.equal(stats.frames, 3);
});

const cases = [
  // [revisions drawn frame by frame, frames, pane 0's shown, pane 1's shown]
  [[], 0, 0, 0],
  [[[null, null], [null, null]], 2, 0, 0],
  [[[0, null], [1, null], [2, null]], 3, 3, 0],
  [[[null, 0], [null, 0], [null, 5]], 3, 0, 2],
  [[[4, 9], [3, 8], [5, 10]], 3, 2, 2],
];

test("counts of frames and of revisions shown", () => {
  for (const [frames, count, shown0, shown1] of cases) {
    const stats = new DrawStats(() => 0);
    frames.forEach((revisions) => stats.drawn(revisions));
    assert.equal(stats.frames, count, JSON.stringify(frames));
    assert.deepEqual(stats.panes.map((p) => p.shown), [shown0, shown1], JSON.stringify(frames));
  }
});

test("a pane is drawn whole as of its tiles' oldest revision, null while one is missing", () => {
  const cache = new TileCache();
  // pane 0, level 1: three tiles of a lopsided need; pane 1 and level 0 hold others
  cache.put(0, 1, 0, 0, 7, "a", 256, 40);
  cache.put(0, 1, 1, 0, 5, "b", 12, 40);
  cache.put(0, 1, 0, 1, 9, "c", 256, 3);
  cache.put(1, 1, 1, 1, 2, "d", 12, 3);
  cache.put(0, 0, 1, 1, 1, "e", 256, 256);
  const cases = [
    // [pane, need, revision]
    [0, { level: 1, tiles: [[0, 0], [1, 0], [0, 1]] }, 5],
    [0, { level: 1, tiles: [[0, 0], [0, 1]] }, 7],
    [0, { level: 1, tiles: [[0, 1]] }, 9],
    [0, { level: 1, tiles: [[0, 0], [1, 1]] }, null],  // (1, 1) only in pane 1 and level 0
    [1, { level: 1, tiles: [[1, 1]] }, 2],
    [1, { level: 1, tiles: [[1, 0]] }, null],          // column and row not swapped
    [0, { level: 0, tiles: [[1, 1]] }, 1],
    [0, { level: 1, tiles: [] }, null],
  ];
  for (const [pane, need, revision] of cases) {
    assert.equal(paneDrawnRevision(cache, pane, need), revision, JSON.stringify([pane, need]));
  }
});

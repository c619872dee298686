// The tile cache's bookkeeping and the ready mark's rule: a tile is current
// only as of a revision it came at or a `viewed` said, a pane that changed
// view lets its tiles go, and the mark is ready only when nothing waits.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { pageReady, paneDrawnCurrent } from "../js/ready.js";
import { TileCache } from "../js/tile_cache.js";

describe("tile cache", () => {
  test("held revisions, marked current by a viewed, per pane and level", () => {
    const cache = new TileCache();
    cache.put(0, 1, 2, 3, 5, "t0", 256, 100);
    cache.put(1, 1, 2, 3, 9, "t1", 256, 100);
    assert.equal(cache.heldRevision(0, 1, 2, 3), 5);
    assert.equal(cache.heldRevision(0, 1, 3, 2), -1, "column and row not swapped");
    assert.equal(cache.heldRevision(0, 0, 2, 3), -1, "another level");
    assert.equal(cache.heldRevision(1, 1, 2, 3), 9, "another pane");
    cache.markCurrent(0, 1, [[2, 3], [4, 4]], 8);
    assert.equal(cache.heldRevision(0, 1, 2, 3), 8);
    assert.equal(cache.heldRevision(0, 1, 4, 4), -1, "a tile not held stays not held");
    cache.markCurrent(0, 1, [[2, 3]], 6);
    assert.equal(cache.heldRevision(0, 1, 2, 3), 8, "an older viewed leaves it");
    assert.ok(cache.allCurrent(0, 1, [[2, 3]], 8));
    assert.ok(!cache.allCurrent(0, 1, [[2, 3]], 9));
    assert.ok(!cache.allCurrent(0, 1, [[2, 3], [0, 0]], 8));
    assert.ok(cache.allCurrent(0, 1, [], 100), "no tiles needed: all there");
  });
  test("a tile replaced or let go releases its texture once", () => {
    const released = [];
    const cache = new TileCache((t) => released.push(t));
    cache.put(0, 0, 0, 0, 1, "a", 1, 1);
    cache.put(0, 0, 0, 0, 2, "b", 1, 1);
    assert.deepEqual(released, ["a"]);
    cache.put(1, 0, 0, 0, 1, "c", 1, 1);
    cache.put(0, 0, 1, 0, 1, "d", 1, 1);
    cache.dropPane(0);
    assert.deepEqual(released.sort(), ["a", "b", "d"]);
    assert.equal(cache.size, 1);
    assert.equal(cache.heldRevision(1, 0, 0, 0), 1);
  });
  test("trim lets the least recently drawn go", () => {
    const released = [];
    const cache = new TileCache((t) => released.push(t));
    for (let i = 0; i < 5; i++) {
      cache.put(0, 0, i, 0, 1, `t${i}`, 1, 1);
    }
    cache.touch(cache.get(0, 0, 0, 0));
    cache.touch(cache.get(0, 0, 1, 0));
    cache.trim(3);
    assert.deepEqual(released, ["t2", "t3"]);
    assert.equal(cache.size, 3);
    assert.deepEqual([...cache.within(0, 0, 0, 0, 4, 0)].map((t) => t.texture).sort(), ["t0", "t1", "t4"]);
  });
  test("paneDrawnCurrent at the needed level only", () => {
    const cache = new TileCache();
    cache.put(0, 2, 0, 0, 4, "coarse", 1, 1);
    const need = { level: 1, tiles: [[0, 0]] };
    assert.ok(!paneDrawnCurrent(cache, 0, need, 4), "a coarser tile is not the level needed");
    cache.put(0, 1, 0, 0, 4, "fine", 1, 1);
    assert.ok(paneDrawnCurrent(cache, 0, need, 4));
    assert.ok(!paneDrawnCurrent(cache, 0, need, 5), "a newer revision of the pane");
  });
});

describe("ready mark", () => {
  const ready = {
    stateSeen: true, commandsWaiting: false, readoutsWaiting: 0, viewsWaiting: 0,
    fragmentWaiting: false, panesCurrent: true, mapsKnown: true, drawn: true,
  };
  test("ready when nothing waits", () => assert.equal(pageReady(ready), true));
  // each one of them alone makes it busy
  const busy = [
    ["no state yet", { stateSeen: false }],
    ["a command's state to come", { commandsWaiting: true }],
    ["a readout to come", { readoutsWaiting: 1 }],
    ["a view's tiles to come", { viewsWaiting: 1 }],
    ["both panes' tiles to come", { viewsWaiting: 2 }],
    ["the address not written yet", { fragmentWaiting: true }],
    ["a tile not current", { panesCurrent: false }],
    ["a colour map not known", { mapsKnown: false }],
    ["not drawn since the last change", { drawn: false }],
  ];
  for (const [what, change] of busy) {
    test(`busy: ${what}`, () => assert.equal(pageReady({ ...ready, ...change }), false));
  }
});

describe("what a pane draws", () => {
  // a 1000 x 600 field's first levels at 256-cell tiles: level 0 has 4 x 3
  // tiles, level 1 2 x 2, level 2 1 x 1; the pane shows cells [300, 700) x
  // [100, 500) of level 0
  const box = { x0: 300, y0: 100, x1: 700, y1: 500 };
  const need0 = { level: 0, box, tiles: [[1, 0], [2, 0], [1, 1], [2, 1]] };
  const names = (tiles) => tiles.map((t) => t.texture);
  const filled = () => {
    const cache = new TileCache();
    cache.put(0, 2, 0, 0, 1, "L2", 250, 150);
    cache.put(0, 1, 0, 0, 1, "L1 0 0", 256, 256);
    cache.put(0, 1, 1, 0, 1, "L1 1 0", 244, 256);
    cache.put(0, 1, 1, 1, 1, "L1 1 1", 244, 44);
    cache.put(0, 0, 1, 0, 1, "L0 1 0", 256, 256);
    cache.put(1, 0, 2, 0, 1, "other pane", 256, 256);
    return cache;
  };
  test("the needed level not all held: the coarser levels under it, coarsest first", () => {
    const drawn = filled().drawList(0, need0, 3, 256);
    assert.deepEqual(names(drawn), ["L2", "L1 0 0", "L1 1 0", "L0 1 0"]);
  });
  test("the needed level all held: it alone", () => {
    const cache = filled();
    for (const [c, r] of need0.tiles) {
      cache.put(0, 0, c, r, 1, `L0 ${c} ${r}`, 256, 256);
    }
    assert.deepEqual(names(cache.drawList(0, need0, 3, 256)), ["L0 1 0", "L0 2 0", "L0 1 1", "L0 2 1"]);
  });
  test("a finer level held is not drawn for a coarser need", () => {
    // level 1 shows cells [150, 350) x [50, 250): its tiles (0, 0) and (1, 0)
    const need1 = { level: 1, box, tiles: [[0, 0], [1, 0]] };
    assert.deepEqual(names(filled().drawList(0, need1, 3, 256)), ["L1 0 0", "L1 1 0"]);
  });
  test("those drawn are kept over those not", () => {
    const cache = filled();
    cache.drawList(0, { level: 2, box, tiles: [[0, 0]] }, 3, 256);
    cache.trim(1);
    assert.deepEqual([cache.get(0, 2, 0, 0)?.texture, cache.size], ["L2", 1]);
  });
});

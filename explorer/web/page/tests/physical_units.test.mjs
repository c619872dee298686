// The page's marker under cells of a size, against rings worked out by hand
// from r = |(u / (w dx), v / (h dy))| and bin floor(r max(w dx, h dy) + 0.5)
// for a lopsided 12 x 8 spectrum of 2.5 x 1 km cells (longest side 30 km);
// without cells the cycles-per-pixel ones stay.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { frequencyUnder, physicalRing } from "../js/frequency.js";

const cells = { dx: 2.5, dy: 1, unit: "km" };

describe("physical rings", () => {
  // [u, v, radius, bin]
  const table = [
    [0, 0, 0, 0],
    [6, 0, 6 / 30, 6],          // the x Nyquist: 0.2 cycles/km, 6 of 30 km
    [0, 4, 4 / 8, 15],          // the y Nyquist: 0.5 cycles/km
    [1, 1, Math.sqrt(1 / 900 + 1 / 64), 4],   // 3.88 rounds up
    [-2, -3, Math.sqrt(4 / 900 + 9 / 64), 11], // 11.45 rounds down
    [3, 0, 0.1, 3],
  ];
  for (const [u, v, radius, bin] of table) {
    test(`(${u}, ${v})`, () => {
      const ring = physicalRing(u, v, 12, 8, cells);
      assert.ok(Math.abs(ring.radius - radius) < 1e-12, `${ring.radius}, not ${radius}`);
      assert.equal(ring.bin, bin);
    });
  }
  test("frequencyUnder takes the cells; without them the pixel rings stay", () => {
    // shifted cell (0, 0) of 12 x 8 holds u = -6, v = -4
    const f = frequencyUnder(0.5, 0.5, 12, 8, cells);
    assert.deepEqual([f.u, f.v], [6, 4]);
    assert.ok(Math.abs(f.radius - Math.sqrt(0.04 + 0.25)) < 1e-12);
    assert.equal(f.bin, Math.floor(Math.sqrt(0.29) * 30 + 0.5));
    const plain = frequencyUnder(0.5, 0.5, 12, 8);
    assert.ok(Math.abs(plain.radius - Math.sqrt(0.25 + 0.25)) < 1e-12);
    assert.equal(plain.bin, Math.floor(Math.sqrt(0.5) * 12 + 0.5));
  });
});

// The profile plot's numbers: the log axes' ticks (the window's table of
// cases), the points of a lopsided profile (bin 0 and powers of 0 left out,
// the compensated values against r^n worked out here), the fitted law and
// the fit setting of a dragged range.
import test from "node:test";
import assert from "node:assert/strict";

import { fitSetting, fittedValue, isDecade, logTicks, profilePoints } from "../js/profile_axes.js";

test("log ticks subdivide few decades and thin many", () => {
  const cases = [
    [0.004, 0.7, 30, [0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5]],
    [1.4, 256, 30, [2, 5, 10, 20, 50, 100, 200]],
    [1.4, 256, 4, [10, 100]],
    [1e-9, 1e3, 4, [1e-8, 1e-4, 1]],
    [3, 4, 10, []],
    [0.01, 0.01, 10, [0.01]],
    [0, 10, 5, []],
    [10, 1, 5, []],
  ];
  for (const [low, high, room, ticks] of cases) {
    assert.deepEqual(logTicks(low, high, room), ticks, `${low} .. ${high}`);
  }
  assert.equal(isDecade(0.01), true);
  assert.equal(isDecade(200), false);
  assert.equal(isDecade(1000), true);
});

test("points leave out bin 0 and no power, and compensate", () => {
  // [bin, radius, period, meanPower, cells, anisotropyDb]
  const profile = [
    [0, 0, null, 1e9, 1, null],
    [1, 0.025, 40, 7 * 0.025 ** -2.5, 8, 1],
    [2, 0.05, 20, 0, 12, null],
    [3, 0.075, 40 / 3, 7 * 0.075 ** -2.5 * 1.1, 20, 2],
  ];
  assert.deepEqual(profilePoints(profile, undefined),
                   [[0.025, 0.05, 0.075], [7 * 0.025 ** -2.5, null, 7 * 0.075 ** -2.5 * 1.1]]);
  const [radii, values] = profilePoints(profile, { compensated: true, exponent: 2.5 });
  assert.deepEqual(radii, [0.025, 0.05, 0.075]);
  assert.ok(Math.abs(values[0] - 7) < 1e-9, values[0]);
  assert.equal(values[1], null);
  assert.ok(Math.abs(values[2] - 7.7) < 1e-9, values[2]);
  // compensation off: the power itself, whatever the exponent
  assert.deepEqual(profilePoints(profile, { compensated: false, exponent: 2.5 })[1][0],
                   7 * 0.025 ** -2.5);
});

test("the fitted law and the setting of a dragged range", () => {
  const fit = { slope: -2.5, intercept: Math.log10(7), compensated: false, exponent: 2.5 };
  assert.ok(Math.abs(fittedValue(fit, 0.3) - 7 * 0.3 ** -2.5) < 1e-9);
  assert.ok(Math.abs(fittedValue({ ...fit, compensated: true }, 0.3) - 7) < 1e-12);
  assert.equal(fittedValue({ fitting: true }, 0.3), null);
  assert.equal(fittedValue(null, 0.3), null);
  // either direction; periods to 3 significant digits
  assert.equal(fitSetting(1 / 64.04, 0.25), "4:64");
  assert.equal(fitSetting(0.25, 1 / 64.04), "4:64");
  assert.equal(fitSetting(1 / 3.14159, 1 / 123.456), "3.14:123");
});

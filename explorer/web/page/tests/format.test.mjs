// The panel's numbers as printf's %g prints them (the window's panel uses
// %.4g and %.3g); the expected texts are Python's '%.4g' % v and the like.
import assert from "node:assert/strict";
import { test } from "node:test";

import { formatG } from "../js/format.js";

test("%g of values across the fixed and the exponent forms", () => {
  // [value, %.4g, %.3g, %.2g]
  const table = [
    [0.53, "0.53", "0.53", "0.53"],
    [1234.5678, "1235", "1.23e+03", "1.2e+03"],
    [12345.678, "1.235e+04", "1.23e+04", "1.2e+04"],
    [0.0001234, "0.0001234", "0.000123", "0.00012"],
    [0.00001234, "1.234e-05", "1.23e-05", "1.2e-05"],
    [-2.5, "-2.5", "-2.5", "-2.5"],
    [100, "100", "100", "1e+02"],
    [1e10, "1e+10", "1e+10", "1e+10"],
    [9999.6, "1e+04", "1e+04", "1e+04"],
    [0.99995, "1", "1", "1"],
    [123456789, "1.235e+08", "1.23e+08", "1.2e+08"],
    [1.5e-7, "1.5e-07", "1.5e-07", "1.5e-07"],
    [2 / 3, "0.6667", "0.667", "0.67"],
    [-0.000098765, "-9.876e-05", "-9.88e-05", "-9.9e-05"],
    [65535, "6.554e+04", "6.55e+04", "6.6e+04"],
    [4, "4", "4", "4"],
    [1e-4, "0.0001", "0.0001", "0.0001"],
    [1e300, "1e+300", "1e+300", "1e+300"],
  ];
  for (const [value, g4, g3, g2] of table) {
    assert.equal(formatG(value, 4), g4, `%.4g of ${value}`);
    assert.equal(formatG(value, 3), g3, `%.3g of ${value}`);
    assert.equal(formatG(value, 2), g2, `%.2g of ${value}`);
  }
});

test("%g of zero and of what is no number", () => {
  assert.equal(formatG(0), "0");
  assert.equal(formatG(-0), "-0");
  assert.equal(formatG(NaN), "nan");
  assert.equal(formatG(Infinity), "inf");
  assert.equal(formatG(-Infinity), "-inf");
  assert.equal(formatG(0.53), "0.53", "four digits unless given");
});

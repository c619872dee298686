// The scale controls' texts: the limits select's entry of a fragment's
// limits, and the limits a choice sends.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { limitsEntry, limitsSetting } from "../js/scale.js";

describe("space limits", () => {
  test("each limits text shows as its entry, a percentile with its percent", () => {
    const cases = [
      [null, { entry: "own", percent: null }],
      ["own", { entry: "own", percent: null }],
      ["minmax", { entry: "minmax", percent: null }],
      ["zscale", { entry: "zscale", percent: null }],
      ["99.5%", { entry: "percent", percent: "99.5" }],
      ["100%", { entry: "percent", percent: "100" }],
      ["-1:2.5", { entry: "given", percent: null }],
    ];
    for (const [text, want] of cases) {
      assert.deepEqual(limitsEntry(text), want, `limits ${text}`);
    }
  });
  test("a choice sends the command line's limits; given limits and an empty percent send nothing", () => {
    assert.equal(limitsSetting("percent", "99"), "99%");
    assert.equal(limitsSetting("percent", ""), null);
    assert.equal(limitsSetting("zscale", "99"), "zscale");
    assert.equal(limitsSetting("own", ""), "own");
    assert.equal(limitsSetting("minmax", "5"), "minmax");
    assert.equal(limitsSetting("given", "5"), null);
  });
});

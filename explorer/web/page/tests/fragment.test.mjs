// The address fragment: read back as written, the session's part kept as
// the server wrote it, the page's part checked.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { composeFragment, parseFragment, sessionValue } from "../js/fragment.js";

describe("fragment", () => {
  test("the session's part and the page's, and back", () => {
    const text = "space=filtered&spectrum=phase&bandpass=4%3A16&shape=butterworth%3A3&" +
                 "zoom=2.5&x=10.25&y=-3&panel=hidden";
    const { session, page } = parseFragment(`#${text}`);
    assert.equal(session, "space=filtered&spectrum=phase&bandpass=4%3A16&shape=butterworth%3A3");
    assert.deepEqual(page, { zoom: 2.5, x: 10.25, y: -3, panelHidden: true });
    assert.equal(composeFragment(session, page), text);
  });
  test("a reset camera and a shown panel leave the page's part out", () => {
    assert.equal(composeFragment("space=picture", { zoom: null, x: null, y: null, panelHidden: false }),
                 "space=picture");
    assert.equal(composeFragment("", { zoom: null, panelHidden: true }), "panel=hidden");
    assert.deepEqual(parseFragment(""), { session: "", page: { zoom: null, x: null, y: null,
                                                                panelHidden: false } });
  });
  test("numbers written with enough digits to come back", () => {
    const page = { zoom: 123.456789012345, x: 4095.123456789, y: 1e-7, panelHidden: false };
    const back = parseFragment(composeFragment("", page)).page;
    assert.ok(Math.abs(back.zoom - page.zoom) < 1e-7);
    assert.ok(Math.abs(back.x - page.x) < 1e-6);
    assert.ok(Math.abs(back.y - page.y) < 1e-12);
  });
  test("page values that are no good are passed over", () => {
    // [fragment, zoom, x, y]
    const table = [
      ["zoom=0&x=1&y=2", null, 1, 2],
      ["zoom=-1", null, null, null],
      ["zoom=abc&x=1e999&y=", null, null, null],
      ["zoom=2x&x=0x10&y=Infinity", null, null, null],
      ["zoom=.5&x=+3&y=-0.25e1", 0.5, 3, -2.5],
      ["%7A%6F%6F%6D=2&x=%31", 2, 1, null],
      ["zoom", null, null, null],
    ];
    for (const [text, zoom, x, y] of table) {
      const { page } = parseFragment(text);
      assert.deepEqual([page.zoom, page.x, page.y], [zoom, x, y], text);
    }
    assert.equal(parseFragment("panel=shown").page.panelHidden, false);
  });
  test("anything else is the session's, in its order, as written", () => {
    const { session } = parseFragment("#frame=3&zoom=2&colormap=viridis&x=1&%E0%A4=broken&y=2");
    assert.equal(session, "frame=3&colormap=viridis&%E0%A4=broken");
  });
  test("a session value, decoded once", () => {
    const session = "space=picture&bandpass=4%3A16&window=tukey%3A0.5&nofilter";
    assert.equal(sessionValue(session, "bandpass"), "4:16");
    assert.equal(sessionValue(session, "window"), "tukey:0.5");
    assert.equal(sessionValue(session, "nofilter"), "");
    assert.equal(sessionValue(session, "lowpass"), null);
    assert.equal(sessionValue("a=%2541", "a"), "%41");
  });
});

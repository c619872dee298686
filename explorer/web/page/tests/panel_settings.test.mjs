// What the panel reads from a state and sends back: the filter from the
// canonical fragment, the analysis from its name, the keys typed, the
// messages said since the last state, the frequency under the pointer.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  analysisOf, analysisSetting, defaultFilter, filterFromFragment, kindSetting, shapeSetting,
} from "../js/filter_settings.js";
import { elementOfShiftedCell, frequencyUnder, profileBinOf, signedFrequency } from "../js/frequency.js";
import { keyAction, kSessionKeys } from "../js/input.js";
import { MessageLog } from "../js/messages.js";

describe("filter and analysis", () => {
  test("the filter a fragment says, periods of other kinds kept", () => {
    const low = filterFromFragment("space=picture&lowpass=12.5&shape=ideal");
    assert.deepEqual(low, { ...defaultFilter(), kind: "low", period: 12.5, shape: "ideal" });
    const band = filterFromFragment("bandpass=3%3A20&shape=butterworth%3A5", low);
    assert.deepEqual(band, { kind: "band", shape: "butterworth", order: 5, period: 12.5,
                             bandShort: 3, bandLong: 20 });
    const none = filterFromFragment("space=picture", band);
    assert.deepEqual(none, { ...band, kind: "none" });
    assert.equal(filterFromFragment("highpass=6").kind, "high");
    // bad values leave the filter as it was, with no kind
    assert.deepEqual(filterFromFragment("lowpass=-3&shape=round"), defaultFilter());
    assert.deepEqual(filterFromFragment("bandpass=4"), defaultFilter());
    assert.deepEqual(filterFromFragment("bandpass=4:5:6"), defaultFilter());
    assert.deepEqual(filterFromFragment("bandpass=9:3"), defaultFilter());
  });
  test("the sets of the filter's controls", () => {
    const f = { ...defaultFilter(), period: 10.123456, bandShort: 2, bandLong: 33.3333 };
    assert.deepEqual(kindSetting({ ...f, kind: "low" }), { lowpass: "10.12" });
    assert.deepEqual(kindSetting({ ...f, kind: "high" }), { highpass: "10.12" });
    assert.deepEqual(kindSetting({ ...f, kind: "band" }), { bandpass: "2:33.33" });
    assert.deepEqual(kindSetting({ ...f, kind: "none" }), { nofilter: "on" });
    assert.deepEqual(shapeSetting({ ...f, shape: "butterworth", order: 4 }), { shape: "butterworth:4" });
    assert.deepEqual(shapeSetting({ ...f, shape: "ideal" }), { shape: "ideal" });
  });
  test("the analysis by its name, and the set of a choice", () => {
    assert.deepEqual(analysisOf("tukey:0.25"), { kind: "tukey", parameter: 0.25 });
    assert.deepEqual(analysisOf("periodic-smooth"), { kind: "periodic-smooth", parameter: null });
    assert.deepEqual(analysisOf("something"), { kind: "none", parameter: null });
    assert.deepEqual(analysisOf(undefined), { kind: "none", parameter: null });
    const smooth = analysisOf("periodic-smooth");
    const hann = analysisOf("hann");
    assert.deepEqual(analysisSetting("none", null, smooth), { "periodic-smooth": "off" });
    assert.deepEqual(analysisSetting("none", null, hann), { window: "none" });
    assert.deepEqual(analysisSetting("periodic-smooth", null, hann), { "periodic-smooth": "on" });
    assert.deepEqual(analysisSetting("kaiser", null, hann), { window: "kaiser" });
    assert.deepEqual(analysisSetting("tukey", 0.3, hann), { window: "tukey:0.3" });
  });
});

describe("keys", () => {
  test("0 and h stay in the page, w saves, q quits, the window's keys go to the session", () => {
    assert.deepEqual(keyAction("0"), { local: "reset" });
    assert.deepEqual(keyAction("h"), { local: "panel" });
    assert.deepEqual(keyAction("w"), { send: "save" });
    assert.deepEqual(keyAction("q"), { send: "quit" });
    for (const k of "sfc[]{}-=_+()<> ") {
      assert.deepEqual(keyAction(k), { send: "key", key: k }, `key '${k}'`);
    }
  });
  test("keys the window has no use for are not sent", () => {
    for (const k of "zZ19gjkenuy\"'/") {
      assert.equal(keyAction(k), null, `key '${k}'`);
    }
    assert.ok(!kSessionKeys.has("0") && !kSessionKeys.has("h") && !kSessionKeys.has("w"));
  });
});

describe("messages", () => {
  test("the lines said since the last state, in order, with the page's own", () => {
    const log = new MessageLog();
    assert.equal(log.takeState({ messages: [" a", " b"], said: 2 }), true);
    log.add(" Panel hidden");
    assert.equal(log.takeState({ messages: [" a", " b"], said: 2 }), false);
    // the session keeps its latest lines: two more said, one of the old ones gone
    assert.equal(log.takeState({ messages: [" b", " c", " d"], said: 4 }), true);
    assert.deepEqual(log.lines, [" a", " b", " Panel hidden", " c", " d"]);
    // more said than it keeps: only what it has
    log.takeState({ messages: [" x"], said: 10 });
    assert.deepEqual(log.lines.slice(-2), [" d", " x"]);
  });
});

describe("frequency under the pointer", () => {
  test("shifted cells to signed frequencies, odd and even sizes", () => {
    // element 0 at cell n / 2: for n = 5 cell 2, cell 0 holding element 2
    assert.deepEqual([0, 1, 2, 3, 4].map((x) => signedFrequency(elementOfShiftedCell(x, 5), 5)),
                     [2, -2, -1, 0, 1]);
    assert.deepEqual([0, 1, 2, 3].map((x) => signedFrequency(elementOfShiftedCell(x, 4), 4)),
                     [2, -1, 0, 1]);
  });
  test("the radius and bin of a cell of a lopsided spectrum", () => {
    // cell (0, 5) of 4 x 6: u = 2, v = 2; radius sqrt(1/4 + 1/9)
    const f = frequencyUnder(0.7, 5.2, 4, 6);
    assert.deepEqual([f.u, f.v], [2, 2]);
    assert.ok(Math.abs(f.radius - Math.sqrt(0.25 + 1 / 9)) < 1e-12);
    assert.equal(f.bin, Math.floor(Math.sqrt(0.25 + 1 / 9) * 6 + 0.5));
    assert.equal(profileBinOf(2, -1, 4, 6), 3);
    assert.equal(frequencyUnder(2, 3, 4, 6).bin, 0, "the centre cell is frequency 0");
    assert.equal(frequencyUnder(-0.1, 3, 4, 6), null);
    assert.equal(frequencyUnder(1, 6, 4, 6), null);
  });
});

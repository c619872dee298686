// The page's panes against the explorer's own saved views: for each state
// the address's fragment gives (views, maps, filters, an analysis, a frame
// of a stack, a zoom), a page opened on a fresh server shows, once it says
// it is ready, in every cell the colour that `fieldexplorer --save` writes
// for that cell in the same state. The field is small and lopsided (48 x
// 30, a missing cell), each cell many pixels wide, so that a flip, a
// transpose, an offset by a cell, a wrong map or level shows.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchBrowser, openPage, fragmentOf } from "./support/browser.js";
import { writeLopsided, writeNpy, lopsided } from "./support/fields.js";
import { bothPanes, cameraOf, describeMismatches } from "./support/panes.js";
import { savedPanes } from "./support/saved_views.js";
import { startServer } from "./support/server.js";
import { scratch, scratchPath } from "./support/settings.js";

const kWidth = 48;
const kHeight = 30;
// the missing cell, in the .npy's rows (top first) and as the field's cell
const kMissingColumn = 40;
const kMissingRow = 5;
const missingCell = (i, j) => i === kMissingColumn && j === kHeight - 1 - kMissingRow;

let browser;
let picture;
let stack;

before(async () => {
  const cell = lopsided(kWidth, kHeight);
  picture = [writeNpy(scratchPath("picture.npy"), kWidth, kHeight,
                      (x, y) => (x === kMissingColumn && y === kMissingRow ? NaN : cell(x, y)))];
  stack = [0, 1, 2].map((k) => writeLopsided(scratchPath(`frame${k}.npy`), kWidth, kHeight, k));
  browser = await launchBrowser();
});

after(async () => {
  if (browser) {
    await browser.close();
  }
});

// What a page of the fragment shows against what --save writes of it.
async function checkState(tag, files, fragment, missing = () => false, panel = "hidden",
                          [width, height] = [kWidth, kHeight]) {
  const server = await startServer({ files });
  try {
    const references = await savedPanes(files, fragment, scratch, tag);
    assert.equal(references.space.width, width);
    assert.equal(references.space.height, height);
    const page = await openPage(browser, server, panel === "hidden" ? `${fragment}&panel=hidden` : fragment);
    try {
      const camera = cameraOf(fragment, width, height);
      // Ready means drawn: no second look.
      const result = await bothPanes(page, camera, references, missing);
      assert.ok(result.space.compared >= 100, `${result.space.compared} cells compared`);
      assert.ok(result.spectrum.compared >= 100, `${result.spectrum.compared} cells compared`);
      assert.deepEqual(result.space.wrong, [], describeMismatches(`#${fragment}, space pane`, result.space));
      assert.deepEqual(result.spectrum.wrong, [],
                       describeMismatches(`#${fragment}, spectrum pane`, result.spectrum));
      // the page keeps the state in its address
      const shown = new URLSearchParams(await fragmentOf(page));
      for (const [name, value] of new URLSearchParams(fragment)) {
        if (["zoom", "x", "y"].includes(name)) {
          assert.ok(Math.abs(Number(shown.get(name)) - Number(value)) < 1e-6,
                    `the address's ${name}: ${shown.get(name)}, not ${value}`);
        } else if (["space", "spectrum", "colormap", "frame", "scale", "limits"].includes(name)) {
          assert.equal(shown.get(name), value, `the address's ${name}`);
        }
      }
    } finally {
      await page.context().close();
    }
  } finally {
    await server.stop();
  }
}

describe("a picture with a missing cell", () => {
  const cases = [
    ["the picture and its magnitude", ""],
    ["the phase", "spectrum=phase"],
    ["the real part in viridis", "spectrum=real&colormap=viridis"],
    ["the imaginary part in grey", "space=picture&spectrum=imaginary&colormap=grey"],
    ["an ideal low pass, filtered and weighted", "space=filtered&spectrum=weighted&lowpass=6&shape=ideal"],
    ["a Butterworth high pass, the difference in twilight",
     "space=difference&highpass=8&shape=butterworth:3&colormap=twilight"],
    ["a gaussian band pass's mask", "space=filtered&spectrum=mask&bandpass=4:12"],
    ["a band pass percent-encoded, weighted", "spectrum=weighted&bandpass=3%3A9&shape=butterworth%3A2"],
    ["a Hann window, windowed", "space=windowed&window=hann"],
    ["a Tukey window's phase", "space=windowed&spectrum=phase&window=tukey:0.3"],
    ["periodic and smooth parts", "space=smooth&spectrum=magnitude&periodic-smooth=on"],
    ["zoomed in off centre", "spectrum=real&zoom=2.5&x=12.25&y=20.5"],
    ["zoomed out", "space=filtered&lowpass=5&zoom=0.45&x=30&y=10"],
    ["a log scale of the middle 99.5 %", "scale=log&limits=99.5%25"],
    ["histogram equalised between zscale's limits", "scale=histeq&limits=zscale"],
    ["asinh between given limits in viridis", "scale=asinh&limits=-0.1:0.7&colormap=viridis"],
    ["the filtered field's square root, minmax, zoomed in",
     "space=filtered&lowpass=6&scale=sqrt&limits=minmax&zoom=1.6&x=20&y=12"],
    ["the difference's log scale, its own limits", "space=difference&highpass=8&scale=log"],
  ];
  cases.forEach(([what, fragment], k) => {
    test(`${what} (#${fragment})`, () => checkState(`picture${k}`, picture, fragment, missingCell));
  });
  test("the panes beside the panel, zoomed in (#spectrum=phase&zoom=1.7&x=30.5&y=9)", () =>
    checkState("panel", picture, "spectrum=phase&zoom=1.7&x=30.5&y=9", missingCell, "shown"));
});

describe("addresses the session refuses", () => {
  // Each opens on the session as it was (picture and magnitude, no filter)
  // and, where it names something wrongly, says so among the messages.
  const cases = [
    ["a bad period with a good view", "lowpass=-5&spectrum=phase", /lowpass/],
    ["a spectrum view for the space pane", "space=magnitude", /magnitude/],
    ["a frame the picture has not", "frame=7&spectrum=real", /frame/],
    ["a bad %-encoding", "%zz=1&spectrum=phase", /encoding/],
    ["a name given twice", "space=picture&space=filtered", /twice/],
    ["a mask file (no file names from a page)", `mask-file=${"/etc/passwd"}`, null],
    ["a name the session has not", "nonsense=1", null],
  ];
  for (const [what, fragment, said] of cases) {
    test(`${what} (#${fragment})`, async () => {
      const server = await startServer({ files: picture });
      try {
        const page = await openPage(browser, server, `${fragment}&panel=hidden`);
        try {
          const references = await savedPanes(picture, "", scratch, "refused");
          const result = await bothPanes(page, cameraOf("", kWidth, kHeight), references, missingCell);
          assert.deepEqual(result.space.wrong, [], describeMismatches("space pane", result.space));
          assert.deepEqual(result.spectrum.wrong, [], describeMismatches("spectrum pane", result.spectrum));
          const messages = await page.evaluate(() => document.getElementById("messages").textContent);
          if (said) {
            assert.match(messages, said, `the page's messages: ${messages}`);
          }
        } finally {
          await page.context().close();
        }
      } finally {
        await server.stop();
      }
    });
  }
});

describe("a field of several tiles, zoomed in where four meet", () => {
  // 600 x 400 cells: tiles of 256 x 256 in three columns and two rows, each
  // cell 2.5 pixels wide at zoom 3 in a pane of 500 x 420.
  let big;
  before(() => {
    big = [writeLopsided(scratchPath("big.npy"), 600, 400)];
  });
  const cases = [
    ["the picture and its magnitude", "zoom=3&x=256&y=256"],
    ["the real part, where the first tile row ends", "spectrum=real&colormap=viridis&zoom=3.2&x=300&y=250"],
    ["the last tiles, cut by the field's edges", "space=filtered&lowpass=9&spectrum=phase&zoom=3&x=540&y=350"],
  ];
  cases.forEach(([what, fragment], k) => {
    test(`${what} (#${fragment})`, () => checkState(`big${k}`, big, fragment, () => false, "hidden", [600, 400]));
  });
});

describe("frames of a stack of three files", () => {
  const cases = [
    ["the first frame", "frame=0"],
    ["the second frame's phase", "frame=1&spectrum=phase"],
    ["the third frame low passed", "frame=2&space=filtered&lowpass=7&colormap=diverging"],
  ];
  cases.forEach(([what, fragment], k) => {
    test(`${what} (#${fragment})`, () => checkState(`stack${k}`, stack, fragment));
  });
});

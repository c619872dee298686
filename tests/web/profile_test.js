// The page's profile plot, driven as a person drives it: on log-log axes a
// field whose power goes exactly as k^-3 draws a straight line; a drag
// across the plot fits a power law over the periods it spans (the server
// says the slope, the panel shows it, the fitted line is drawn over the
// range); compensated by n = 3 the line reads flat; "no fit" takes the fit
// away. And the spectrogram of a stack has ticks of its frames and radii
// where their columns and bins are, and the magnitude has none. The field is made by numpy (tests/explorer/fit/power_law_fields.py),
// 192 x 128 so that a swapped axis would move the bins.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { consoleText, launchBrowser, openPage } from "./support/browser.js";
import { waitFor } from "./support/deadline.js";
import { writeLopsided } from "./support/fields.js";
import { cameraOf, pageLayout, paneRect, pixelOfCell, screenshot } from "./support/panes.js";
import { decodePng, pixelAt } from "./support/png.js";
import { runExplorer, startServer } from "./support/server.js";
import { scratchPath } from "./support/settings.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const kFields = path.join(here, "..", "explorer", "fit", "power_law_fields.py");

let browser;
let field;
let radii;  // [lowest, highest] radius of the plotted bins

before(async () => {
  field = scratchPath("steep.npy");
  execFileSync("/usr/bin/python3", [kFields, field, "128", "192", "3"]);
  // the plot's radius axis runs over the bins past 0: read from the
  // headless profile of the same field
  const csv = scratchPath("steep.csv");
  const run = await runExplorer(["--profile", csv, field]);
  assert.equal(run.code, 0, run.stdout + run.stderr);
  const rows = fs.readFileSync(csv, "utf8").trim().split("\n").slice(1).map((l) => l.split(","));
  const plotted = rows.map((r) => [Number(r[1]), Number(r[4])]).filter(([r, p]) => r > 0 && p > 0);
  radii = [plotted[0][0], plotted[plotted.length - 1][0]];
  browser = await launchBrowser();
});

after(async () => {
  if (browser) {
    await browser.close();
  }
});

// The plot area (uPlot's overlay) in page pixels.
async function plotBox(page) {
  const box = await page.locator("#profile .u-over").boundingBox();
  assert.ok(box !== null && box.width > 100 && box.height > 60, `plot area ${JSON.stringify(box)}`);
  return box;
}

// The plot area's pixels: the mean row of the yellow line's pixels in each
// column (-1 where none), and the count of the fitted line's blue pixels in
// and out of [x0, x1].
async function plotPixels(page, box, x0 = -1, x1 = -1) {
  const shot = decodePng(await page.screenshot({ clip: box }));
  const rows = [];
  let inside = 0;
  let outside = 0;
  for (let x = 0; x < shot.width; x++) {
    let sum = 0;
    let count = 0;
    for (let y = 0; y < shot.height; y++) {
      const [r, g, b] = pixelAt(shot, x, y);
      if (r > 180 && g > 130 && g < 230 && b < 120 && r > g && g > b) {
        sum += y;
        count++;
      }
      if (b > 200 && g > 150 && r < 140) {
        if (x >= x0 - 2 && x <= x1 + 2) {
          inside++;
        } else {
          outside++;
        }
      }
    }
    rows.push(count > 0 ? sum / count : -1);
  }
  return { rows, inside, outside, height: shot.height };
}

function largestResidual(rows, skip) {
  const points = rows.map((y, x) => [x, y]).filter(([x, y]) => y >= 0 && x >= skip * rows.length);
  const n = points.length;
  const sx = points.reduce((s, [x]) => s + x, 0);
  const sy = points.reduce((s, [, y]) => s + y, 0);
  const sxx = points.reduce((s, [x]) => s + x * x, 0);
  const sxy = points.reduce((s, [x, y]) => s + x * y, 0);
  const slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const intercept = (sy - slope * sx) / n;
  return Math.max(...points.map(([x, y]) => Math.abs(y - (intercept + slope * x))));
}

function extent(rows, skip) {
  const ys = rows.filter((y, x) => y >= 0 && x >= skip * rows.length);
  return Math.max(...ys) - Math.min(...ys);
}

// Runs `body(server, page)` on a fresh server of `files` and a page of it,
// closing both however it ends; a failure carries the page's console.
async function withPage(files, fragment, size, body) {
  const server = await startServer({ files });
  try {
    const page = await openPage(browser, server, fragment, size);
    try {
      await body(server, page);
    } catch (error) {
      throw new Error(`${error.message}\nthe page's console:\n${consoleText(page)}`);
    } finally {
      await page.context().close();
    }
  } finally {
    await server.stop();
  }
}

const periodAt = (box, x) => 1 / (radii[0] * (radii[1] / radii[0]) ** ((x - box.x) / box.width));

test("log-log plot, a dragged fit, compensation and no fit", async () => {
  await withPage([field], "", { width: 1000, height: 1600 }, async (server, page) => {
    const box = await plotBox(page);
    const plain = await waitFor(async () => {
      const got = await plotPixels(page, box);
      return got.rows.filter((y) => y >= 0).length > 0.5 * got.rows.length ? got : null;
    }, "the profile's line in the plot");
    const residual = largestResidual(plain.rows, 0.1);
    assert.ok(residual < 3, `the line of k^-3 is ${residual} pixels off straight`);
    assert.ok(extent(plain.rows, 0) > 0.8 * plain.height, "the line does not span the height");

    // a drag across the middle half of the plot, right to left
    const x0 = box.x + box.width / 4;
    const x1 = box.x + (3 * box.width) / 4;
    const y = box.y + box.height / 2;
    const from = server.stdout.lines.length;
    await page.mouse.move(x1, y);
    await page.mouse.down();
    for (let step = 1; step <= 6; step++) {
      await page.mouse.move(x1 + ((x0 - x1) * step) / 6, y);
    }
    await page.mouse.up();
    const said = await server.stdout.waitFor(/ Fit: slope /, "the server to say the fit", from);
    const match = / Fit: slope (\S+) \+- (\S+) over periods (\S+) to (\S+)$/.exec(said.line);
    assert.ok(match, said.line);
    const [slope, error, shortest, longest] = match.slice(1).map(Number);
    assert.ok(Math.abs(slope + 3) < 0.1, said.line);
    assert.ok(error < 0.05, said.line);
    assert.ok(Math.abs(shortest / periodAt(box, x1) - 1) < 0.04,
              `${said.line}: the drag ended at period ${periodAt(box, x1)}`);
    assert.ok(Math.abs(longest / periodAt(box, x0) - 1) < 0.04,
              `${said.line}: the drag began at period ${periodAt(box, x0)}`);
    await waitFor(async () => (await page.locator("#profile-fit").textContent()).startsWith(
                                  `fit: slope ${match[1]} +- ${match[2]}`),
                  "the panel to show the slope");
    const fitted = await waitFor(async () => {
      const got = await plotPixels(page, box, x0 - box.x, x1 - box.x);
      return got.inside > (x1 - x0) / 2 ? got : null;
    }, "the fitted line over the range");
    assert.equal(fitted.outside, 0, "fit pixels outside the range");

    // compensated by its own slope: flat
    const compensating = server.stdout.lines.length;
    await page.locator("#compensate-n").fill("3");
    await page.locator("#compensate").check();
    await server.stdout.waitFor(/ Compensated: power \* radius\^3$/,
                                "the server to compensate", compensating);
    const flat = await waitFor(async () => {
      const got = await plotPixels(page, box);
      return extent(got.rows, 0.15) < 0.25 * got.height ? got : null;
    }, "the compensated line to read flat");
    assert.ok(flat.rows.filter((v) => v >= 0).length > 0.5 * flat.rows.length);

    const clearing = server.stdout.lines.length;
    await page.locator("#no-fit").click();
    await server.stdout.waitFor(/ Fit: none$/, "the server to take the fit away", clearing);
    await waitFor(async () => (await page.locator("#profile-fit").textContent()).startsWith(
                                  "drag across the plot"), "the panel to show no fit");
  });
});

// True when a pixel of [x0, x1] x [y0, y1] is white-ish (the axes' ticks:
// no colour map reaches it and the page's background is dark grey).
function whiteWithin(shot, x0, x1, y0, y1) {
  for (let y = Math.max(0, y0); y <= y1 && y < shot.height; y++) {
    for (let x = Math.max(0, x0); x <= x1 && x < shot.width; x++) {
      const [r, g, b] = pixelAt(shot, x, y);
      if (r >= 200 && g >= 200 && b >= 200) {
        return true;
      }
    }
  }
  return false;
}

test("the spectrogram's ticks of frames and radii", async () => {
  // 3 frames of 40 x 24 in a wide pane: room below the image, none beside it
  const width = 40;
  const height = 24;
  const frames = [0, 1, 2].map((k) => writeLopsided(scratchPath(`frame${k}.npy`), width, height, k));
  await withPage(frames, "spectrum=spectrogram&panel=hidden", { width: 1000, height: 700 },
                 async (server, page) => {
    const rect = paneRect(await pageLayout(page), 1);
    const camera = cameraOf("", width, height);
    const at = (cx, cy) => {
      const p = pixelOfCell(rect, width, height, camera, cx, cy);
      return [Math.floor(p.x), Math.floor(p.y)];
    };
    const [left, bottom] = at(0, 0);
    // 24 rows of cells, N = 40: bins up to 28 (29 rows) and a marker row
    // over 24 cells; radii 0, 0.1, ... at rows 0, 4, 8, ...
    const why = await waitFor(async () => {
      const shot = await screenshot(page);
      for (let k = 0; k < 3; k++) {
        const [x] = at(((k + 0.5) * width) / 3, 0);
        if (!whiteWithin(shot, x - 1, x + 1, bottom + 1, bottom + 4)) {
          return null;
        }
        const [between] = at(((k + 1) * width) / 3, 0);
        if (whiteWithin(shot, between - 1, between + 1, bottom + 1, bottom + 4)) {
          throw new Error(`a tick between frames ${k} and ${k + 1}`);
        }
      }
      for (const radius of [0, 0.2, 0.4, 0.6]) {
        const [, y] = at(0, ((radius * 40 + 0.5) * height) / 30);
        if (!whiteWithin(shot, left + 1, left + 4, y - 1, y + 1)) {
          return null;
        }
      }
      return "shown";
    }, "the spectrogram's ticks");
    assert.equal(why, "shown");
    await page.keyboard.press("f");
    await server.stdout.waitFor(/ Spectrum pane: magnitude$/, "the magnitude");
    await waitFor(async () => {
      const shot = await screenshot(page);
      const [x] = at((0.5 * width) / 3, 0);
      return !whiteWithin(shot, x - 1, x + 1, bottom + 1, bottom + 4);
    }, "the ticks to go with the spectrogram");
  });
});

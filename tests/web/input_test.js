// The page driven as a person drives it, with real key and mouse events:
// the window's keys and the panel's controls change the views, the filter
// and the analysis (and the address says so); a left drag pans, a right drag and the wheel zoom, `0`
// resets; shift + drag paints the picture and stops frequencies under the
// mask brush. After each, the panes show what the explorer writes of that
// state; what the session saves (`w`, offered as downloads) holds the
// painted cells where the stroke went; and a second page on the session,
// never touched, shows every change the first made.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/deadline.js";
import { consoleText, fragmentOf, launchBrowser, openPage } from "./support/browser.js";
import { lopsided, parseNpy, readNpy, writeLopsided } from "./support/fields.js";
import { bothPanes, cameraOf, cellOfPixel, cellSize, describeMismatches, pageLayout, paneRect,
         pixelOfCell, screenshot, waitPanesMatch } from "./support/panes.js";
import { decodePng, pixelAt, readPng } from "./support/png.js";
import { helloSocket } from "./support/raw_ws.js";
import { savedPanes } from "./support/saved_views.js";
import { startServer } from "./support/server.js";
import { scratch, scratchPath } from "./support/settings.js";

const kWidth = 48;
const kHeight = 30;
let browser;
let files;
let stack;

before(async () => {
  files = [writeLopsided(scratchPath("picture.npy"), kWidth, kHeight)];
  stack = [0, 1, 2].map((k) => writeLopsided(scratchPath(`frame${k}.npy`), kWidth, kHeight, k));
  browser = await launchBrowser();
});

after(async () => {
  if (browser) {
    await browser.close();
  }
});

let referenceCount = 0;
// The explorer's own panes of the state a fragment names.
function referencesOf(fragment, of = files) {
  return savedPanes(of, fragment, scratch, `state${referenceCount++}`);
}

async function fragmentParams(page) {
  return new URLSearchParams(await fragmentOf(page));
}

// Waits until the page's address satisfies `accept` (URLSearchParams).
async function waitFragment(page, accept, what) {
  return waitFor(async () => {
    const values = await fragmentParams(page);
    return accept(values) ? values : null;
  }, `the address to say ${what} (it says #${await fragmentOf(page)})`);
}

// Both panes of the page as --save writes the state its address names. The
// page writes its address a little after a state comes, so both are read
// again until they agree.
async function panesShowAddress(page, what, of = files) {
  const references = new Map();
  let last = null;
  try {
    await waitFor(async () => {
      const fragment = await fragmentOf(page);
      if (!references.has(fragment)) {
        references.set(fragment, await referencesOf(fragment, of));
      }
      last = { fragment, result: await bothPanes(page, cameraOf(fragment, kWidth, kHeight), references.get(fragment)) };
      return last.result.space.wrong.length === 0 && last.result.spectrum.wrong.length === 0;
    }, `the panes to show ${what}`);
  } catch (error) {
    if (last === null) {
      throw error;
    }
    throw new Error(`${error.message} (#${last.fragment})\n${describeMismatches("space pane", last.result.space)}\n` +
                    `${describeMismatches("spectrum pane", last.result.spectrum)}\nthe page's console:\n${consoleText(page)}`);
  }
}

// The session's saved panes over a connection of the test's own:
// {space, spectrum, values} from the `file` frames of a `save`.
async function sessionSave(server) {
  const { ws } = await helloSocket(server.port, server.token);
  try {
    ws.send({ t: "save" });
    const files = new Map();
    await ws.next((m) => {
      if (m.kind === "binary" && m.data.toString("latin1", 0, 4) === "FVF1") {
        const length = m.data.readUInt32LE(4);
        files.set(m.data.toString("utf8", 8, 8 + length).replace(/_\d+\./, "."), m.data.subarray(8 + length));
      }
      return files.has("explorer_space.png") && files.has("explorer_space.npy") && files.has("explorer_spectrum.png");
    }, "the saved panes' files");
    return { space: decodePng(files.get("explorer_space.png")), spectrum: decodePng(files.get("explorer_spectrum.png")),
             values: parseNpy(files.get("explorer_space.npy")) };
  } finally {
    ws.destroy();
  }
}

describe("the window's keys", () => {
  let server;
  let page;
  let other;
  before(async () => {
    server = await startServer({ files });
    page = await openPage(browser, server, "panel=hidden");
    other = await openPage(browser, server, "panel=hidden", { width: 760, height: 500 });
  });
  after(async () => {
    await page?.context().close();
    await other?.context().close();
    await server?.stop();
  });

  // key, what the address must then say, and what that is
  const steps = [
    ["f", (v) => v.get("spectrum") === "phase", "spectrum=phase"],
    ["f", (v) => v.get("spectrum") === "real", "spectrum=real"],
    ["s", (v) => v.get("space") === "filtered", "space=filtered"],
    ["c", (v) => v.get("colormap") === "grey", "colormap=grey"],
    ["c", (v) => v.get("colormap") === "viridis", "colormap=viridis"],
    ["p", (v) => v.has("lowpass"), "a low pass"],
    ["t", (v) => v.has("lowpass") && v.get("shape") === "ideal", "an ideal low pass"],
    ["=", (v, before) => Number(v.get("lowpass")) > Number(before.get("lowpass")), "a longer period"],
    ["s", (v) => v.get("space") === "difference", "space=difference"],
    ["a", (v) => v.get("window") === "hann", "window=hann"],
    ["a", (v) => v.get("window") === "blackman", "window=blackman"],
    ["p", (v) => v.has("highpass"), "a high pass"],
    ["i", (v) => v.get("scale") === "log", "scale=log"],
    ["I", (v) => v.get("scale") === "log" && v.get("limits") === "minmax", "limits=minmax"],
  ];
  for (const [key, accept, what] of steps) {
    test(`${key}: ${what}, in both pages' panes and addresses`, async () => {
      const before = await fragmentParams(page);
      await page.keyboard.press(key);
      await waitFragment(page, (v) => accept(v, before), what);
      await panesShowAddress(page, `the state after ${key}`);
      // the page never touched follows
      await waitFragment(other, (v) => accept(v, before), `${what} in the other page`);
      await panesShowAddress(other, `the other page after ${key}`);
    });
  }

  test("h hides and shows the panel, and the panes move beside it", async () => {
    await page.keyboard.press("h");
    await waitFragment(page, (v) => !v.has("panel"), "the panel shown");
    assert.equal((await pageLayout(page)).panelShown, true);
    await panesShowAddress(page, "the panes beside the panel");
    await page.keyboard.press("h");
    await waitFragment(page, (v) => v.get("panel") === "hidden", "the panel hidden");
    assert.equal((await pageLayout(page)).panelShown, false);
  });
});

describe("panning and zooming with the mouse", () => {
  let server;
  let page;
  before(async () => {
    server = await startServer({ files });
    page = await openPage(browser, server, "spectrum=phase&panel=hidden");
  });
  after(async () => {
    await page?.context().close();
    await server?.stop();
  });

  // The camera the page must now have, worked out from the events alone.
  let camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
  const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;

  async function waitCamera(what) {
    await waitFragment(page, (v) => near(Number(v.get("zoom")), camera.zoom, 1e-6) &&
                                    near(Number(v.get("x")), camera.x, 1e-3) &&
                                    near(Number(v.get("y")), camera.y, 1e-3),
                       `${what}: zoom ${camera.zoom}, cell (${camera.x}, ${camera.y}) at the centre`);
    const references = await referencesOf("spectrum=phase");
    await waitPanesMatch(page, camera, references, what);
  }

  test("a left drag moves both panes with the pointer", async () => {
    const rect = paneRect(await pageLayout(page), 0);
    const size = cellSize(rect, kWidth, kHeight, camera);
    const [x0, y0] = [rect.x + 130, rect.y + 170];
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x0 + 52, y0 + 31, { steps: 4 });
    await page.mouse.up();
    // the field went right and down: the cell at the centre is one left of
    // and above the one before
    camera = { zoom: 1, x: camera.x - 52 / size, y: camera.y + 31 / size };
    await waitCamera("after a pan");
  });

  test("a right drag down zooms in about the centre, 1 % a pixel", async () => {
    const rect = paneRect(await pageLayout(page), 1);
    const [x0, y0] = [rect.x + 200, rect.y + 100];
    await page.mouse.move(x0, y0);
    await page.mouse.down({ button: "right" });
    await page.mouse.move(x0, y0 + 40, { steps: 1 });
    await page.mouse.up({ button: "right" });
    camera = { ...camera, zoom: camera.zoom * 1.4 };
    await waitCamera("after a right drag");
  });

  test("the wheel zooms out a notch (a factor 1.25)", async () => {
    const rect = paneRect(await pageLayout(page), 0);
    await page.mouse.move(rect.x + 100, rect.y + 100);
    await page.mouse.wheel(0, 100);
    camera = { ...camera, zoom: camera.zoom / 1.25 };
    await waitCamera("after the wheel");
  });

  test("0 resets pan and zoom", async () => {
    await page.keyboard.press("0");
    await waitFragment(page, (v) => !v.has("zoom") && !v.has("x"), "no zoom");
    camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
    await waitPanesMatch(page, camera, await referencesOf("spectrum=phase"), "after 0");
  });

  test("a window of another size lays the panes out again", async () => {
    await page.setViewportSize({ width: 640, height: 700 });
    await waitFor(async () => (await pageLayout(page)).width === 640, "the panes' canvas to take the new width");
    await waitPanesMatch(page, camera, await referencesOf("spectrum=phase"), "after a resize");
  });
});

describe("strokes, seen by another page", () => {
  let server;
  let painter;
  let watcher;
  const downloads = [];
  // the server's working folder, which a save leaves empty
  const serverFolder = scratchPath("server-folder");
  before(async () => {
    fs.mkdirSync(serverFolder, { recursive: true });
    server = await startServer({ files, cwd: serverFolder });
    painter = await openPage(browser, server, "panel=hidden");
    painter.on("download", (download) => downloads.push(download));
    watcher = await openPage(browser, server, "panel=hidden", { width: 700, height: 520 });
  });
  after(async () => {
    await painter?.context().close();
    await watcher?.context().close();
    await server?.stop();
  });

  // `w` in the painter: the session's files of its panes, offered as
  // downloads, saved into the scratch folder; {space, spectrum, values}.
  // Once a page: chromium lets a page's first burst of downloads through,
  // but of a later one, at times, only the first few.
  let saves = 0;
  async function saveWithKey() {
    const first = downloads.length;
    await painter.keyboard.press("w");
    const named = (pattern) => downloads.slice(first).find((d) => pattern.test(d.suggestedFilename()));
    const got = await waitFor(() => {
      const found = { spacePng: named(/^explorer_space_\d+\.png$/), spaceNpy: named(/^explorer_space_\d+\.npy$/),
                      spectrumPng: named(/^explorer_spectrum_\d+\.png$/) };
      return Object.values(found).every(Boolean) ? found : null;
    }, "the saved panes offered as downloads");
    const folder = scratchPath(`saved${saves++}`);
    fs.mkdirSync(folder, { recursive: true });
    const keep = async (download) => {
      const file = path.join(folder, download.suggestedFilename());
      await download.saveAs(file);
      return file;
    };
    return {
      space: readPng(await keep(got.spacePng)),
      spectrum: readPng(await keep(got.spectrumPng)),
      values: readNpy(await keep(got.spaceNpy)),
    };
  }

  test("shift + drag paints the picture; the spectrum changes; the other page shows both", async () => {
    const before = await referencesOf("");
    const layout = await pageLayout(painter);
    const rect = paneRect(layout, 0);
    const camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
    // a stroke from cell (18, 5) to (40, 11), away from the bright block
    const from = pixelOfCell(rect, kWidth, kHeight, camera, 18.5, 5.5);
    const to = pixelOfCell(rect, kWidth, kHeight, camera, 40.5, 11.5);
    const dabs = [];
    await painter.keyboard.down("Shift");
    await painter.mouse.move(from.x, from.y);
    await painter.mouse.down();
    dabs.push([Math.floor(from.x), Math.floor(from.y)]);
    const steps = 8;
    for (let k = 1; k <= steps; k++) {
      const x = from.x + ((to.x - from.x) * k) / steps;
      const y = from.y + ((to.y - from.y) * k) / steps;
      await painter.mouse.move(x, y);
      dabs.push([Math.floor(x), Math.floor(y)]);
    }
    await painter.mouse.up();
    await painter.keyboard.up("Shift");

    const saved = await saveWithKey();
    // The saved values: the paint value (1) under every dab, the picture's
    // own cells away from the stroke.
    const dabCells = dabs.map(([px, py]) => cellOfPixel(rect, kWidth, kHeight, camera, px, py));
    const original = lopsided(kWidth, kHeight);
    const notPainted = [];
    let changed = 0;
    for (let j = 0; j < kHeight; j++) {
      for (let i = 0; i < kWidth; i++) {
        const value = saved.values.at(i, kHeight - 1 - j);
        const nearest = Math.min(...dabCells.map((d) => Math.hypot(i - d.x, j - d.y)));
        const mine = Math.fround(original(i, kHeight - 1 - j));
        if (value !== mine) {
          changed++;
        }
        if (dabCells.some((d) => Math.floor(d.x) === i && Math.floor(d.y) === j)) {
          if (value !== 1) notPainted.push(`cell (${i}, ${j}) under a dab is ${value}`);
        } else if (nearest > 3.5 && value !== mine) {
          notPainted.push(`cell (${i}, ${j}), ${nearest.toFixed(1)} cells from the stroke, is ${value}, not ${mine}`);
        }
      }
    }
    assert.deepEqual(notPainted, [], "the painted cells");
    assert.ok(changed >= dabs.length, `${changed} cells painted`);

    // The panes show what the session saved, the spectrum changed with it,
    // and the page never touched shows it too.
    await waitPanesMatch(painter, camera, saved, "the painted picture and its spectrum");
    let spectrumChanged = 0;
    for (let i = 0; i < before.spectrum.rgba.length; i += 4) {
      if (before.spectrum.rgba[i] !== saved.spectrum.rgba[i] ||
          before.spectrum.rgba[i + 1] !== saved.spectrum.rgba[i + 1]) {
        spectrumChanged++;
      }
    }
    assert.ok(spectrumChanged > kWidth * kHeight / 4, `only ${spectrumChanged} spectrum cells changed`);
    await waitPanesMatch(watcher, camera, saved, "the other page's painted picture");
  });

  test("the readout under the pointer says the painted value", async () => {
    const rect = paneRect(await pageLayout(painter), 0);
    const camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
    const over = pixelOfCell(rect, kWidth, kHeight, camera, 18.5, 5.5);
    await painter.mouse.move(over.x, over.y);
    const text = await waitFor(async () => {
      const shown = await painter.evaluate(() => document.getElementById("readout").textContent);
      return /\b18\b.*\b5\b/.test(shown) ? shown : null;
    }, "the readout of cell (18, 5)");
    assert.match(text, /value 1\b/);
  });

  test("shift + drag over the spectrum in the other page stops frequencies the first page shows", async () => {
    // the mask view, by the window's key, in the painter
    for (const view of ["phase", "real", "imaginary", "mask"]) {
      await painter.keyboard.press("f");
      await waitFragment(painter, (v) => v.get("spectrum") === view, `spectrum=${view}`);
    }
    await waitFragment(watcher, (v) => v.get("spectrum") === "mask", "spectrum=mask in the other page");
    const rect = paneRect(await pageLayout(watcher), 1);
    const camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
    const from = pixelOfCell(rect, kWidth, kHeight, camera, 10.5, 20.5);
    const to = pixelOfCell(rect, kWidth, kHeight, camera, 16.5, 24.5);
    await watcher.keyboard.down("Shift");
    await watcher.mouse.move(from.x, from.y);
    await watcher.mouse.down();
    await watcher.mouse.move(to.x, to.y, { steps: 5 });
    await watcher.mouse.up();
    await watcher.keyboard.up("Shift");

    // The painter's mask pane darkens under the stroke (weight 0 is black
    // in grey); then what the session saves is what both pages show. (Asked
    // for over a connection of the test's own: a page's second `w` offers
    // its files as downloads that chromium may hold back, see saveWithKey.)
    const painterRect = paneRect(await pageLayout(painter), 1);
    const under = pixelOfCell(painterRect, kWidth, kHeight, camera, 13.5, 22.5);
    await waitFor(async () => {
      const [r, g, b] = pixelAt(await screenshot(painter), Math.floor(under.x), Math.floor(under.y));
      return r + g + b < 30;
    }, "the painter's mask pane to darken under the other page's stroke");
    const saved = await sessionSave(server);
    const weight = pixelAt(saved.spectrum, 13, kHeight - 1 - 22);
    assert.ok(weight[0] < 10, `the saved weight under the stroke: ${weight}`);
    await waitPanesMatch(painter, camera, saved, "the mask stroke in the page that did not make it");
    await waitPanesMatch(watcher, camera, saved, "the mask stroke in the page that made it");
    assert.deepEqual(fs.readdirSync(serverFolder), [], "files the saves wrote on the server's side");
  });

  test("q in one page ends the session; both pages say so", async () => {
    await watcher.keyboard.press("q");
    await server.checkStopped();
    for (const page of [painter, watcher]) {
      await waitFor(async () => /The session has stopped/.test(
        await page.evaluate(() => document.getElementById("status").textContent)), "the page to say the session stopped");
    }
  });
});

describe("a stack's frames by the keys", () => {
  let server;
  let page;
  before(async () => {
    server = await startServer({ files: stack });
    page = await openPage(browser, server, "panel=hidden");
  });
  after(async () => {
    await page?.context().close();
    await server?.stop();
  });

  const playText = () => page.evaluate(() => document.getElementById("play").textContent);

  test("> and < step through the frames", async () => {
    await page.keyboard.press(">");
    await waitFragment(page, (v) => v.get("frame") === "1", "frame=1");
    await panesShowAddress(page, "the second frame", stack);
    await page.keyboard.press(">");
    await waitFragment(page, (v) => v.get("frame") === "2", "frame=2");
    await panesShowAddress(page, "the third frame", stack);
    await page.keyboard.press("<");
    await waitFragment(page, (v) => v.get("frame") === "1", "frame=1 again");
    await panesShowAddress(page, "the second frame again", stack);
  });

  test("space plays the frames in a loop and pauses them", async () => {
    await page.keyboard.press(" ");
    await waitFor(async () => /pause/.test(await playText()), "the play button to say pause");
    // playing: the frame shown goes on and comes round
    const seen = new Set();
    await waitFor(async () => {
      seen.add((await fragmentParams(page)).get("frame"));
      return seen.size === 3;
    }, "every frame of the stack while playing");
    await page.keyboard.press(" ");
    await waitFor(async () => /^play/.test(await playText()), "the play button to say play");
    await panesShowAddress(page, "the frame where playback paused", stack);
  });
});

describe("the panel's controls", () => {
  let server;
  let page;
  const downloads = [];
  before(async () => {
    server = await startServer({ files });
    page = await openPage(browser, server, "", { width: 1100, height: 640 });
    page.on("download", (download) => downloads.push(download));
  });
  after(async () => {
    await page?.context().close();
    await server?.stop();
  });

  // control, value chosen, what the address must then say
  const choices = [
    ["#spectrum-view", "real", (v) => v.get("spectrum") === "real"],
    ["#space-view", "windowed", (v) => v.get("space") === "windowed"],
    ["#analysis", "kaiser", (v) => /^kaiser/.test(v.get("window") || "")],
    ["#filter-kind", "band", (v) => v.has("bandpass")],
    ["#filter-shape", "butterworth", (v) => /^butterworth/.test(v.get("shape") || "")],
    ["#colour-map", "twilight", (v) => v.get("colormap") === "twilight"],
    ["#space-scale", "histeq", (v) => v.get("scale") === "histeq"],
    ["#space-limits", "zscale", (v) => v.get("limits") === "zscale"],
    ["#space-limits", "percent", (v) => v.get("limits") === "99.5%"],
  ];
  for (const [control, value, accept] of choices) {
    test(`${control} set to ${value}`, async () => {
      await page.selectOption(control, value);
      await waitFragment(page, accept, `${control} ${value}`);
      await panesShowAddress(page, `the state after ${control} ${value}`);
    });
  }

  test("the paint value's slider, then a shift-click paints that value", async () => {
    await page.locator("#paint").fill("0.3");
    const layout = await pageLayout(page);
    const rect = paneRect(layout, 0);
    const camera = { zoom: 1, x: kWidth / 2, y: kHeight / 2 };
    const at = pixelOfCell(rect, kWidth, kHeight, camera, 30.5, 6.5);
    // the slider's set goes before the dab, on the same connection
    await waitFor(async () => (await page.evaluate(() => document.getElementById("paint-value").value)) === "0.30",
                  "the paint value's output to say 0.30");
    await page.keyboard.down("Shift");
    await page.mouse.click(at.x, at.y);
    await page.keyboard.up("Shift");
    await page.mouse.move(at.x + 1, at.y);
    await waitFor(async () => {
      const shown = await page.evaluate(() => document.getElementById("readout").textContent);
      return /\b30\b.*\b6\b.*value 0\.3\b/.test(shown);
    }, "the readout of the painted cell (30, 6) to say value 0.3");
  });

  test("the save button offers the panes as shown", async () => {
    await page.click("#save");
    const space = await waitFor(() => downloads.find((d) => /^explorer_space_\d+\.png$/.test(d.suggestedFilename())),
                                "the space pane's PNG offered");
    const spectrum = await waitFor(() => downloads.find((d) => /^explorer_spectrum_\d+\.png$/.test(d.suggestedFilename())),
                                   "the spectrum pane's PNG offered");
    const folder = scratchPath("panel-save");
    fs.mkdirSync(folder, { recursive: true });
    await space.saveAs(path.join(folder, "space.png"));
    await spectrum.saveAs(path.join(folder, "spectrum.png"));
    const saved = { space: readPng(path.join(folder, "space.png")), spectrum: readPng(path.join(folder, "spectrum.png")) };
    await waitPanesMatch(page, cameraOf("", kWidth, kHeight), saved, "the saved panes");
  });
});

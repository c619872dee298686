// Where the page draws each cell, as the window lays its panes out: the
// space pane on the left half of the page (beside the panel when shown), the
// spectrum pane on the right half, each showing the whole field with square
// cells fitted to the pane, then zoomed and moved together so that the cell
// at the panes' centre is the fragment's (x, y); cell y counts up from the
// field's bottom row. And the check of a pane's pixels, cell by cell at the
// cells' centres, against a PNG the explorer wrote of the same view (top row
// first, one pixel a cell).
import { consoleText } from "./browser.js";
import { waitFor } from "./deadline.js";
import { decodePng, pixelAt } from "./png.js";

export const kPanelWidth = 360;
export const kMissingColour = [255, 0, 255];

// {width, height, panelShown} of the page's panes canvas.
export async function pageLayout(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("panes");
    const box = canvas.getBoundingClientRect();
    const panel = document.getElementById("panel");
    const panelShown = !!panel && panel.getClientRects().length > 0 &&
                       getComputedStyle(panel).visibility !== "hidden";
    return { x: box.x, y: box.y, width: box.width, height: box.height, panelShown };
  });
}

export function paneRect(layout, pane) {
  const left = layout.panelShown ? Math.min(kPanelWidth, Math.trunc(layout.width / 2)) : 0;
  const width = Math.max(1, Math.trunc((layout.width - left) / 2));
  return { x: layout.x + left + pane * width, y: layout.y, width, height: layout.height };
}

// The camera of a fragment's page part: {zoom, x, y}, the fit when absent.
export function cameraOf(fragment, xRes, yRes) {
  const values = new URLSearchParams(fragment);
  const zoom = values.has("zoom") ? Number(values.get("zoom")) : 1;
  return { zoom, x: values.has("x") ? Number(values.get("x")) : xRes / 2,
           y: values.has("y") ? Number(values.get("y")) : yRes / 2 };
}

export function cellSize(rect, xRes, yRes, camera) {
  return Math.min(rect.width / xRes, rect.height / yRes) * camera.zoom;
}

// The page pixel (x right, y down) of continuous cell (cx, cy).
export function pixelOfCell(rect, xRes, yRes, camera, cx, cy) {
  const size = cellSize(rect, xRes, yRes, camera);
  return { x: rect.x + rect.width / 2 + (cx - camera.x) * size,
           y: rect.y + rect.height / 2 - (cy - camera.y) * size };
}

// The cell under page pixel (px, py), continuous.
export function cellOfPixel(rect, xRes, yRes, camera, px, py) {
  const size = cellSize(rect, xRes, yRes, camera);
  return { x: camera.x + (px + 0.5 - rect.x - rect.width / 2) / size,
           y: camera.y - (py + 0.5 - rect.y - rect.height / 2) / size };
}

export async function screenshot(page) {
  return decodePng(await page.screenshot({ type: "png", animations: "disabled", caret: "initial" }));
}

// The cells of a pane whose centres lie well inside it, with their pixels.
export function visibleCells(rect, xRes, yRes, camera) {
  const cells = [];
  for (let j = 0; j < yRes; j++) {
    for (let i = 0; i < xRes; i++) {
      const p = pixelOfCell(rect, xRes, yRes, camera, i + 0.5, j + 0.5);
      const px = Math.floor(p.x);
      const py = Math.floor(p.y);
      if (px >= rect.x + 1 && px < rect.x + rect.width - 1 && py >= rect.y + 1 &&
          py < rect.y + rect.height - 1) {
        cells.push({ i, j, px, py });
      }
    }
  }
  return cells;
}

// The cells whose pixel differs from the PNG's (the view as the explorer
// writes it, cell (i, j) at PNG pixel (i, height - 1 - j)). A cell that
// `missing(i, j)` names must show the missing colour, whatever the PNG has
// (a grey PNG writes it black).
export function paneMismatches(shot, rect, camera, reference, missing = () => false) {
  const xRes = reference.width;
  const yRes = reference.height;
  const cells = visibleCells(rect, xRes, yRes, camera);
  const wrong = [];
  for (const { i, j, px, py } of cells) {
    const want = missing(i, j) ? kMissingColour : pixelAt(reference, i, yRes - 1 - j);
    const got = pixelAt(shot, px, py);
    if (got[0] !== want[0] || got[1] !== want[1] || got[2] !== want[2]) {
      wrong.push(`cell (${i}, ${j}) at pixel (${px}, ${py}): ${got} instead of ${want}`);
    }
  }
  return { wrong, compared: cells.length };
}

export function describeMismatches(what, result) {
  return `${what}: ${result.wrong.length} of ${result.compared} cells differ:\n  ` +
         result.wrong.slice(0, 12).join("\n  ");
}

// Both panes against their PNGs at once: {space, spectrum} of mismatches.
export async function bothPanes(page, camera, references, missing) {
  const shot = await screenshot(page);
  const layout = await pageLayout(page);
  return {
    space: paneMismatches(shot, paneRect(layout, 0), camera, references.space, missing),
    spectrum: paneMismatches(shot, paneRect(layout, 1), camera, references.spectrum),
  };
}

// Waits until both panes show their PNGs (after something that takes a
// round trip); at the deadline it fails with the cells that still differ.
export async function waitPanesMatch(page, camera, references, what, missing) {
  let last = null;
  try {
    await waitFor(async () => {
      last = await bothPanes(page, camera, references, missing);
      return last.space.wrong.length === 0 && last.spectrum.wrong.length === 0;
    }, `the panes to show ${what}`);
  } catch (error) {
    if (last === null) {
      throw error;
    }
    throw new Error(`${error.message}\n${describeMismatches("space pane", last.space)}\n` +
                    `${describeMismatches("spectrum pane", last.spectrum)}\n` +
                    `the page's console:\n${consoleText(page)}`);
  }
  return last;
}

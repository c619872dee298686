// What every page benchmark shares: Debian's chromium through the web tests'
// own support (tests/web/support), pages that stamp when they first became
// ready and the time of the last mouse input, on the clock both node and the
// page read (performance.timeOrigin + performance.now(), milliseconds), and
// the explorer's pane layout from the page's own module.
import { launchBrowser, newPage, waitReady } from "../../tests/web/support/browser.js";
import { startServer } from "../../tests/web/support/server.js";
import { paneRect } from "../../explorer/web/page/js/layout.js";

export { launchBrowser, paneRect, startServer, waitReady };

// The screen the pages are measured on.
export const kScreen = { width: 1600, height: 900 };

export function now() {
  return performance.timeOrigin + performance.now();
}

export async function benchPage(browser, screen = kScreen) {
  const page = await newPage(browser, screen.width, screen.height);
  await page.addInitScript(() => {
    const stamp = (t) => performance.timeOrigin + t;
    window.__bench = { readyAt: null, lastInput: null };
    new MutationObserver(() => {
      if (window.__bench.readyAt === null && document.documentElement.dataset.state === "ready") {
        window.__bench.readyAt = stamp(performance.now());
      }
    }).observe(document, { attributes: true, attributeFilter: ["data-state"], subtree: true });
    // capturing: before the page's own handlers see it
    window.addEventListener("mousemove", (event) => {
      window.__bench.lastInput = stamp(event.timeStamp);
    }, true);
  });
  return page;
}

// A browser as a user's is when a page opens: its GPU process up, WebGL2
// made once (SwiftShader's start is a few hundred milliseconds).
export async function warmBrowser(browser) {
  const page = await browser.newPage();
  await page.evaluate(() => {
    const gl = document.createElement("canvas").getContext("webgl2");
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.finish();
  });
  await page.close();
}

// The page's draw counts (js/draw_stats.js), the time origin added.
export function drawStats(page) {
  return page.evaluate(() => {
    const stats = window.fieldExplorerPage.stats;
    const origin = performance.timeOrigin;
    return { frames: stats.frames, at: origin + performance.now(),
             panes: stats.panes.map((p) => ({ revision: p.revision, shown: p.shown,
                                              at: p.at === null ? null : origin + p.at })) };
  });
}

export function stamps(page) {
  return page.evaluate(() => window.__bench);
}

// The rectangle of pane i (0 space, 1 spectrum) on the screen, the panel shown.
export function pane(i, screen = kScreen) {
  return paneRect(screen.width, screen.height, true, i);
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Prints one result line for bench/compare.
export function report(result) {
  process.stdout.write(`${JSON.stringify(result)}\n`);
}

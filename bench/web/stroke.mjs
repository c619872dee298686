// A stroke painted in the page (shift + left drag over the space pane, real
// mouse events): dab by dab, the time from the mouse event's own time stamp
// to the frame that first drew the spectrum pane whole at a newer
// revision, both read in the page; then the same stroke without waiting,
// the spectra shown a second.
import { benchPage, drawStats, launchBrowser, median, pane, report, stamps, startServer,
         waitReady } from "./session.mjs";

export async function stroke(file, dabs, cwd) {
  const browser = await launchBrowser();
  let server = null;
  try {
    server = await startServer({ files: [file], cwd });
    const page = await benchPage(browser);
    await page.goto(server.pageAddress(), { timeout: 120000 });
    await waitReady(page, "the picture", 120000);
    const rect = pane(0);
    // rows of dabs across the picture's middle, 4 pixels apart: each a fresh place
    const left = rect.x + rect.width * 0.2;
    const span = rect.width * 0.6;
    const point = (k) => {
      const perRow = Math.floor(span / 4);
      const row = Math.floor(k / perRow);
      return [left + 4 * (k % perRow), rect.y + rect.height * 0.3 + 6 * row];
    };
    await page.keyboard.down("Shift");
    await page.mouse.move(...point(0));
    await page.mouse.down();
    await waitReady(page, "the first dab");
    const latencies = [];
    for (let k = 1; k <= dabs; k++) {
      const revision = (await drawStats(page)).panes[1].revision;
      await page.mouse.move(...point(k));
      await page.waitForFunction(
          (seen) => window.fieldExplorerPage.stats.panes[1].revision > seen, revision,
          { polling: "raf", timeout: 60000 });
      const { lastInput } = await stamps(page);
      const drawn = (await drawStats(page)).panes[1].at;
      latencies.push((drawn - lastInput) / 1000);
    }
    // the same again as fast as the events go
    const before = await drawStats(page);
    for (let k = dabs + 1; k <= 3 * dabs; k++) {
      await page.mouse.move(...point(k));
    }
    await waitReady(page, "the stroke's end");
    const after = await drawStats(page);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    const elapsed = (after.panes[1].at - before.at) / 1000;
    report({ latency: median(latencies), latencies,
             spectraPerSecond: (after.panes[1].shown - before.panes[1].shown) / elapsed,
             framesPerSecond: (after.frames - before.frames) / elapsed });
  } finally {
    await server?.stop();
    await browser.close();
  }
}

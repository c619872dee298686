// Panning a field seen whole: a left drag over the space pane going round a
// circle for SECONDS, real mouse events through the DevTools protocol's
// Input domain (a few in flight, as a mouse sends them faster than frames
// come: the browser joins them per frame), and the frames the page draws
// meanwhile (its own count, js/draw_stats.js) a second.
import { benchPage, drawStats, launchBrowser, pane, report, startServer, waitReady }
    from "./session.mjs";

const kInFlight = 4;

export async function pan(file, seconds, cwd) {
  const browser = await launchBrowser();
  let server = null;
  try {
    server = await startServer({ files: [file], cwd });
    const page = await benchPage(browser);
    await page.goto(server.pageAddress(), { timeout: 120000 });
    await waitReady(page, "the field seen whole", 120000);
    const rect = pane(0);
    const cx = rect.x + rect.width / 2;
    const cy = rect.y + rect.height / 2;
    const radius = Math.min(rect.width, rect.height) / 5;
    const cdp = await page.context().newCDPSession(page);
    const mouse = (type, x, y, buttons) =>
      cdp.send("Input.dispatchMouseEvent", { type, x, y, button: "left", buttons, clickCount: 1 });
    await mouse("mouseMoved", cx + radius, cy, 0);
    await mouse("mousePressed", cx + radius, cy, 1);
    const before = await drawStats(page);
    const pending = new Set();
    let moves = 0;
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const angle = ++moves * 0.05;
      const sent = mouse("mouseMoved", cx + radius * Math.cos(angle), cy + radius * Math.sin(angle), 1);
      pending.add(sent);
      sent.finally(() => pending.delete(sent));
      if (pending.size >= kInFlight) {
        await Promise.race(pending);
      }
    }
    await Promise.all(pending);
    const after = await drawStats(page);
    await mouse("mouseReleased", cx, cy, 0);
    const elapsed = (after.at - before.at) / 1000;
    report({ framesPerSecond: (after.frames - before.frames) / elapsed,
             movesPerSecond: moves / elapsed, seconds: elapsed });
  } finally {
    await server?.stop();
    await browser.close();
  }
}

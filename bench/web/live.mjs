// A live stream followed in a page: `fieldexplorer --serve 0 --live NAME`
// (a producer already publishing under NAME), the page open; it reports
// {"following": true} once the page shows the stream, then for each "start"
// ... "stop" pair of lines on standard input the frames the page showed a
// second meanwhile (new revisions of the space pane drawn current), and
// ends at the end of its input.
import readline from "node:readline";

import { benchPage, drawStats, launchBrowser, report, startServer } from "./session.mjs";

export async function live(name, cwd) {
  const browser = await launchBrowser();
  let server = null;
  try {
    server = await startServer({ args: ["--live", name], cwd });
    const page = await benchPage(browser);
    await page.goto(server.pageAddress(), { timeout: 120000 });
    // a stream that goes on may never leave the page ready: its first frame drawn whole will do
    await page.waitForFunction(() => window.fieldExplorerPage?.stats.panes[0].shown > 0, null,
                               { timeout: 120000, polling: 20 });
    report({ following: true });
    let started = null;
    for await (const line of readline.createInterface({ input: process.stdin })) {
      if (line === "start") {
        started = await drawStats(page);
      } else if (line === "stop" && started !== null) {
        const stopped = await drawStats(page);
        const seconds = (stopped.at - started.at) / 1000;
        report({ shownPerSecond: (stopped.panes[0].shown - started.panes[0].shown) / seconds,
                 framesPerSecond: (stopped.frames - started.frames) / seconds, seconds });
        started = null;
      }
    }
  } finally {
    await server?.stop();
    await browser.close();
  }
}

// The first complete frame of a page on `fieldexplorer --serve FILE`: the
// seconds from the program's start to <html data-state="ready"> (the
// browser already running, as a user's is), then, in a second page on the
// same server, the bytes the page receives until it is ready (HTTP answers
// and WebSocket frames, counted by Chromium's own network events), against
// the screen's pixels.
import { benchPage, kScreen, launchBrowser, now, report, stamps, startServer, waitReady,
         warmBrowser }
    from "./session.mjs";

// Counts what a page receives through the DevTools protocol.
async function countBytes(page) {
  const cdp = await page.context().newCDPSession(page);
  const counted = { http: 0, socket: 0 };
  cdp.on("Network.loadingFinished", (event) => {
    counted.http += event.encodedDataLength;
  });
  cdp.on("Network.webSocketFrameReceived", (event) => {
    const { opcode, payloadData } = event.response;
    // binary frames come base64-encoded, text ones as text
    counted.socket += opcode === 2 ? Buffer.from(payloadData, "base64").length
                                   : Buffer.byteLength(payloadData, "utf8");
  });
  await cdp.send("Network.enable");
  return counted;
}

export async function firstFrame(file, cwd) {
  const browser = await launchBrowser();
  let server = null;
  try {
    await warmBrowser(browser);
    const page = await benchPage(browser);
    await page.goto("about:blank");
    const start = now();
    server = await startServer({ files: [file], cwd });
    const served = now();
    await page.goto(server.pageAddress(), { timeout: 120000 });
    await waitReady(page, "the first frame", 120000);
    const { readyAt } = await stamps(page);

    const counted = await benchPage(browser);
    const bytes = await countBytes(counted);
    await counted.goto(server.pageAddress(), { timeout: 120000 });
    await waitReady(counted, "the second page's first frame", 120000);
    const received = { ...bytes };
    report({ seconds: (readyAt - start) / 1000, serving: (served - start) / 1000,
             bytes: received.http + received.socket, http: received.http,
             socket: received.socket, pixels: kScreen.width * kScreen.height });
  } finally {
    await server?.stop();
    await browser.close();
  }
}

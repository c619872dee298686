// The explorer inline in a Jupyter notebook: a notebook whose cells call
// fv.show(a) and fv.show(a, origin="lower") is executed by nbclient in a
// real IPython kernel (notebook/run_notebook.py), which is kept running;
// its outputs must be IFrames of servers on 127.0.0.1 with a token. A page
// of another site (localhost, not 127.0.0.1: its frames' SameSite=Strict
// cookie stays home) embeds those outputs as they are; each frame must get
// ready without a cookie, and its readouts under the pointer must be the
// array's own values, row 0 at the top for "upper" and at the bottom for
// "lower". The kernel's end must stop both servers.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { consoleText, launchBrowser, newPage } from "./support/browser.js";
import { waitFor, within } from "./support/deadline.js";
import { pageLayout, paneRect, pixelOfCell } from "./support/panes.js";
import { Lines, startServer } from "./support/server.js";

const kDriver = path.join(path.dirname(fileURLToPath(import.meta.url)), "notebook",
                          "run_notebook.py");
const kIframe = /^<iframe src="(http:\/\/127\.0\.0\.1:(\d+)\/\?token=[0-9a-f]{32})"[^>]*><\/iframe>$/;
// a kernel's start is slow on a loaded machine
const kKernelMs = 180000;

let driver;
let lines;
let notebook;
let browser;
let host;
let otherHost;
// the host servers' pages by path
const pages = new Map();

async function hostServer(address) {
  const server = http.createServer((request, response) => {
    const page = pages.get(request.url);
    response.writeHead(page === undefined ? 404 : 200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(page === undefined ? "" : page);
  });
  await new Promise((resolve) => server.listen(0, address, resolve));
  return server;
}

function framing(src) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>host</title></head>` +
         `<body><iframe src="${src}" width="900" height="500"></iframe></body></html>`;
}

// Waits for the browser to say it refused to frame `url` for the policy's
// frame-ancestors (it names the address without its query), then checks the
// frame holds no explorer.
async function refusedToFrame(page, url, what) {
  const named = `'${new URL(url).origin}/'`;
  await waitFor(() => page.consoleLines.some((line) => line.includes(named) &&
                                                      line.includes("frame-ancestors")),
                `the browser to refuse to frame ${what}`)
    .catch((error) => {
      throw new Error(`${error.message}\nthe page's console:\n${consoleText(page)}`);
    });
  const frame = page.frames().find((f) => f !== page.mainFrame());
  const explorer = await frame.evaluate(() => !!document.getElementById("panes")).catch(() => false);
  assert.equal(explorer, false, `${what}: the explorer is in the frame`);
}

before(async () => {
  driver = spawn("/usr/bin/python3", [kDriver], {
    env: { ...process.env, PYDEVD_DISABLE_FILE_VALIDATION: "1" },
    stdio: ["pipe", "pipe", "pipe"],
  });
  lines = new Lines(driver.stdout);
  const stderr = new Lines(driver.stderr);
  const said = await lines.waitFor(/^NOTEBOOK /, "the notebook's outputs", 0, kKernelMs)
    .catch((error) => {
      throw new Error(`${error.message}\nthe driver's standard error:\n${stderr.text()}`);
    });
  notebook = JSON.parse(said.line.slice("NOTEBOOK ".length));
  // the notebook's outputs, as they are, in a page of another site
  const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>notebook</title></head>` +
               `<body style="margin: 0">${notebook.upper.join("")}${notebook.lower.join("")}</body></html>`;
  pages.set("/", page);
  host = await hostServer("127.0.0.1");
  browser = await launchBrowser();
});

after(async () => {
  if (browser) {
    await browser.close();
  }
  for (const server of [host, otherHost]) {
    if (server) {
      server.close();
    }
  }
  if (driver && driver.exitCode === null) {
    driver.kill("SIGKILL");
  }
});

function refused(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => {
      socket.destroy();
      resolve(false);
    });
    socket.on("error", (error) => resolve(error.code === "ECONNREFUSED"));
  });
}

describe("fv.show in a notebook", () => {
  test("each fv.show outputs one IFrame of a server on 127.0.0.1 with a token", () => {
    assert.equal(notebook.in_jupyter, "True");
    for (const [name, index] of [["upper", 0], ["lower", 1]]) {
      assert.equal(notebook[name].length, 1, `${name}: ${JSON.stringify(notebook[name])}`);
      const found = kIframe.exec(notebook[name][0]);
      assert.ok(found, `${name}: ${notebook[name][0]}`);
      assert.equal(Number(found[2]), notebook.ports[index]);
    }
    assert.notEqual(notebook.ports[0], notebook.ports[1]);
  });

  test("framed by another site, each frame gets ready without a cookie and shows the array the right way up", async () => {
    const array = notebook.array;
    const height = array.length;
    const width = array[0].length;
    const page = await newPage(browser, 1100, 1400);
    const served = [];
    page.on("request", async (request) => {
      if (request.url().startsWith("http://127.0.0.1:")) {
        served.push({ url: request.url(), headers: await request.allHeaders() });
      }
    });
    const sockets = [];
    page.on("websocket", (socket) => sockets.push(socket.url()));
    const refusedAnswers = [];
    page.on("response", (response) => {
      if (response.status() >= 400) {
        refusedAnswers.push(`${response.status()} ${response.url()}`);
      }
    });
    const hostPort = host.address().port;
    await page.goto(`http://localhost:${hostPort}/`, { timeout: 60000 });

    // cells (i, j), j counting up from the pane's bottom row; each value
    // differs from its flips' and its transposes'
    const cells = [[0, 0], [5, 3], [36, 22], [30, 1], [2, 20]];
    const frames = [["upper", (i, j) => array[height - 1 - j][i]],
                    ["lower", (i, j) => array[j][i]]];
    for (const [index, [name, valueAt]] of frames.entries()) {
      const port = notebook.ports[index];
      const frame = await waitFor(() => page.frames().find((f) => f.url().includes(`:${port}/`)),
                                  `the frame of the ${name} server`);
      await frame.waitForFunction(() => document.documentElement.dataset.state === "ready", null,
                                  { timeout: 60000, polling: 20 })
        .catch((error) => {
          throw new Error(`the ${name} frame never got ready: ${error.message.split("\n")[0]}\n` +
                          `answers refused: ${refusedAnswers.join(", ")}\n${consoleText(page)}`);
        });
      const box = await (await frame.frameElement()).boundingBox();
      const rect = paneRect(await pageLayout(frame), 0);
      const camera = { zoom: 1, x: width / 2, y: height / 2 };
      for (const [i, j] of cells) {
        const at = pixelOfCell(rect, width, height, camera, i + 0.5, j + 0.5);
        await page.mouse.move(box.x + at.x, box.y + at.y);
        const shown = await waitFor(async () => {
          const text = await frame.evaluate(() => document.getElementById("readout").textContent);
          return new RegExp(`cell \\(${i}, ${j}\\) value `).test(text) ? text : null;
        }, `the ${name} frame's readout of cell (${i}, ${j})`);
        const value = Number(/value (\S+)/.exec(shown)[1]);
        assert.ok(Math.abs(value - valueAt(i, j)) < 1e-4,
                  `${name}: cell (${i}, ${j}) reads ${value}, the array holds ${valueAt(i, j)} ` +
                  `there (row ${array.findIndex((row) => row.includes(value))} holds ${value})`);
      }
    }
    assert.deepEqual(refusedAnswers, []);
    // the frames' own requests went under /token/TOKEN/ and came without the
    // cookie: the page works where the browser keeps its cookie home
    const own = served.filter((r) => !/\/\?token=/.test(r.url));
    const urls = own.map((r) => r.url).join("\n");
    for (const port of notebook.ports) {
      const under = new RegExp(`^http://127\\.0\\.0\\.1:${port}/token/[0-9a-f]{32}/`);
      assert.ok(own.some((r) => under.test(r.url) && r.url.endsWith("/js/main.js")), urls);
      assert.ok(own.some((r) => under.test(r.url) && r.url.endsWith("/js/layout.js")), urls);
      assert.equal(sockets.filter((url) => url.startsWith(`ws://127.0.0.1:${port}/token/`) &&
                                          url.endsWith("/socket")).length, 1, sockets.join("\n"));
    }
    for (const request of own) {
      assert.equal(request.headers.cookie, undefined, `${request.url} came with a cookie`);
    }
  });

  test("only pages of the loopback names may frame the module's servers; none may frame fieldexplorer --serve", async () => {
    // 127.0.0.2 is the machine too, but not among the sources the module allows
    const src = /src="([^"]+)"/.exec(notebook.upper[0])[1];
    pages.set("/other", framing(src));
    otherHost = await hostServer("127.0.0.2");
    const page = await newPage(browser);
    await page.goto(`http://127.0.0.2:${otherHost.address().port}/other`, { timeout: 60000 });
    await refusedToFrame(page, src, "the module's server in a page of 127.0.0.2");

    const program = await startServer();
    try {
      pages.set("/program", framing(program.pageAddress()));
      const framer = await newPage(browser);
      await framer.goto(`http://localhost:${host.address().port}/program`, { timeout: 60000 });
      await refusedToFrame(framer, program.pageAddress(), "fieldexplorer --serve in a page of localhost");
    } finally {
      await program.stop();
    }
  });

  test("the kernel's end stops its servers", async () => {
    const ended = new Promise((resolve) => driver.on("close", resolve));
    driver.stdin.end();
    await lines.waitFor(/^KERNEL ENDED$/, "the kernel to end", 0, kKernelMs);
    assert.equal(await within(ended, "the driver to end", kKernelMs), 0);
    for (const port of notebook.ports) {
      assert.ok(await refused(port), `port ${port} still takes connections`);
    }
  });
});

// A live stream followed in the page: fieldexplorer --serve --live NAME
// shows the frames a producer publishes (a test producer steered frame by
// frame, which writes each frame it publishes as a field file too), each as
// `fieldexplorer --save` shows that file; the page says which frame it has,
// says when the producer dies, and follows the next producer under the name.
// And a page whose server dies says so.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";

import { waitFor, within } from "./support/deadline.js";
import { launchBrowser, openPage } from "./support/browser.js";
import { writeLopsided } from "./support/fields.js";
import { cameraOf, waitPanesMatch } from "./support/panes.js";
import { savedPanes } from "./support/saved_views.js";
import { Lines, startServer } from "./support/server.js";
import { liveWriter, scratch, scratchPath } from "./support/settings.js";

const kWidth = 40;
const kHeight = 26;
const name = `web-live-${process.pid}`;
const segment = `/dev/shm/fieldviewer-${process.getuid()}-${name}`;

// The test producer: `publish()` publishes its next frame and resolves
// with the field file of the same cells.
class Producer {
  constructor(seed) {
    assert.ok(liveWriter, "this test needs --live-writer=the test producer");
    this.child = spawn(liveWriter, [name, String(kWidth), String(kHeight), String(seed)],
                       { stdio: ["pipe", "pipe", "pipe"] });
    this.out = new Lines(this.child.stdout);
    this.err = new Lines(this.child.stderr);
    this.exited = new Promise((resolve) => this.child.on("exit", (code, signal) => resolve({ code, signal })));
    this.seed = seed;
    this.published = 0;
  }

  async ready() {
    await this.out.waitFor(/^ready$/, "the producer's ready").catch((error) => {
      throw new Error(`${error.message}: ${this.err.text()}`);
    });
    return this;
  }

  async publish() {
    const file = scratchPath(`seed${this.seed}-frame${this.published + 1}.field`);
    this.child.stdin.write(`publish ${file}\n`);
    this.published++;
    await this.out.waitFor(new RegExp(`^published ${this.published}$`), `frame ${this.published} published`);
    return file;
  }

  async kill() {
    this.child.kill("SIGKILL");
    await within(this.exited, "the producer to die");
  }

  async end() {
    this.child.stdin.end();
    return within(this.exited, "the producer to end");
  }
}

let browser;
let server;
let page;
let producer;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await page?.context().close();
  if (server?.alive()) {
    await server.stop();
  }
  await browser?.close();
  if (producer) {
    producer.child.kill("SIGKILL");
  }
  // a killed producer leaves its segment behind
  fs.rmSync(segment, { force: true });
});

const camera = cameraOf("", kWidth, kHeight);
let tags = 0;
async function showsFrame(file, what) {
  const references = await savedPanes([file], "", scratch, `live${tags++}`);
  await waitPanesMatch(page, camera, references, what);
}

function panelText(id) {
  return page.evaluate((element) => document.getElementById(element).textContent, id);
}

describe("a live stream", () => {
  test("the page shows the producer's frame and says which it is", async () => {
    producer = await new Producer(3).ready();
    const first = await producer.publish();
    server = await startServer({ args: ["--live", name] });
    page = await openPage(browser, server, "panel=hidden");
    await showsFrame(first, "the first frame");
    const live = await panelText("live");
    assert.match(live, /frame 1\b/, `the live line: ${live}`);
  });

  test("each new frame replaces the last, in the panes and the live line", async () => {
    const second = await producer.publish();
    await showsFrame(second, "the second frame");
    await waitFor(async () => /frame 2\b/.test(await panelText("live")), "the live line of frame 2");
    let newest;
    for (let k = 0; k < 4; k++) {
      newest = await producer.publish();
    }
    await showsFrame(newest, "the sixth frame, after three more");
    await waitFor(async () => /frame 6\b/.test(await panelText("live")), "the live line of frame 6");
  });

  test("a producer that dies is said among the messages; the page stays", async () => {
    const lastFrame = scratchPath(`seed3-frame${producer.published}.field`);
    const pid = producer.child.pid;
    await producer.kill();
    // the session's words, among the page's messages and in its live line
    await waitFor(async () => new RegExp(`producer \\(pid ${pid}\\) is gone`).test(await panelText("messages")),
                  `the page to say the producer (pid ${pid}) is gone`);
    await waitFor(async () => /producer gone/.test(await panelText("live")),
                  "the live line to say the producer is gone");
    // what it showed stays
    await showsFrame(lastFrame, "the last frame after the producer died");
    assert.ok(server.alive());
  });

  test("the next producer under the name is followed", async () => {
    producer = await new Producer(8).ready();
    const frame = await producer.publish();
    await showsFrame(frame, "the new producer's first frame");
    await producer.end();
    producer = null;
    await server.stop();
  });
});

describe("a server that dies", () => {
  test("the page says its connection to the session closed", async () => {
    const file = writeLopsided(scratchPath("picture.npy"), kWidth, kHeight);
    const dying = await startServer({ files: [file] });
    const orphan = await openPage(browser, dying, "panel=hidden");
    try {
      dying.child.kill("SIGKILL");
      await within(dying.exited, "the server to die");
      const said = await waitFor(async () => {
        const text = await orphan.evaluate(() => document.getElementById("status").textContent);
        return /connection to the session closed/.test(text) ? text : null;
      }, "the page to say its connection closed");
      assert.doesNotMatch(said, /has stopped/);
    } finally {
      await orphan.context().close();
    }
  });
});

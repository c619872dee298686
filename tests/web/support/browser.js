// Debian's chromium driven by playwright-core, headless, WebGL2 through
// SwiftShader, with none of the background traffic that a closed network
// refuses; pages opened on a server's address with a fragment and waited for
// until <html data-state="ready">, their console kept for failure messages.
import { createRequire } from "node:module";
import path from "node:path";

import { kDeadlineMs, waitFor } from "./deadline.js";
import { chromiumPath, modules } from "./settings.js";

function playwright() {
  const require = createRequire(path.join(modules, "node_modules", "fieldexplorer-web-tests.js"));
  try {
    return require("playwright-core");
  } catch (error) {
    throw new Error(`playwright-core is not in ${modules}/node_modules (the build runs npm ci ` +
                    `there): ${error.message}`);
  }
}

// `more`: further chromium switches (a benchmark's).
export async function launchBrowser(more = []) {
  return playwright().chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run",
           // screenshots in the page's own colours, untouched by a display profile
           "--force-color-profile=srgb", ...more],
  });
}

// A page of its own (its own cookies) of `width` x `height` CSS pixels, one
// device pixel each.
export async function newPage(browser, width = 1000, height = 420) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1,
                                             acceptDownloads: true });
  const page = await context.newPage();
  page.consoleLines = [];
  page.on("console", (message) => page.consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => page.consoleLines.push(`page error: ${error.message}`));
  // Every change of the ready mark, counted in the page, so that a test
  // knows the page went busy after what it did before it waits for ready.
  await page.addInitScript(() => {
    window.__readyMarks = { busy: 0 };
    new MutationObserver((records) => {
      // a record holds the value before; the value after is the next one's
      // before, or the value now for the last
      records.forEach((record, i) => {
        const after = i + 1 < records.length ? records[i + 1].oldValue
                                             : record.target.getAttribute("data-state");
        if (after === "busy" && record.oldValue !== "busy") {
          window.__readyMarks.busy++;
        }
      });
    }).observe(document, { attributes: true, attributeFilter: ["data-state"],
                                            attributeOldValue: true, subtree: true });
  });
  return page;
}

export function consoleText(page) {
  return page.consoleLines.length ? page.consoleLines.join("\n") : "(nothing on the console)";
}

export async function waitReady(page, what = "the page to be ready", timeoutMs = kDeadlineMs) {
  try {
    await page.waitForFunction(() => document.documentElement.dataset.state === "ready", null,
                               { timeout: timeoutMs, polling: 20 });
  } catch (error) {
    throw new Error(`waited ${timeoutMs} ms for ${what} (<html data-state="ready">): ` +
                    `${error.message.split("\n")[0]}\nthe page's console:\n${consoleText(page)}`);
  }
}

// Opens the server's page with a fragment and waits until it is ready.
export async function openPage(browser, server, fragment = "", size = {}) {
  const page = await newPage(browser, size.width, size.height);
  await page.goto(server.pageAddress(fragment), { timeout: kDeadlineMs });
  await waitReady(page, `the page at #${fragment} to be ready`);
  return page;
}

// The count of busy marks so far: after an action, waitSettled(page, count)
// waits for a busy mark after it and then ready.
export function busyMarks(page) {
  return page.evaluate(() => window.__readyMarks.busy);
}

export async function waitSettled(page, marksBefore, what) {
  await waitFor(async () => (await busyMarks(page)) > marksBefore, `the page to go busy after ${what}`)
    .catch((error) => {
      throw new Error(`${error.message}\nthe page's console:\n${consoleText(page)}`);
    });
  await waitReady(page, `the page to be ready after ${what}`);
}

// What the page does when told to: the action, then the busy mark it causes
// and ready again.
export async function act(page, what, action) {
  const before = await busyMarks(page);
  await action();
  await waitSettled(page, before, what);
}

export function fragmentOf(page) {
  return page.evaluate(() => location.hash.replace(/^#/, ""));
}

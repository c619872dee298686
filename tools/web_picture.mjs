// The picture of the page in docs/web.png: a real session of
// `fieldexplorer --serve data/bunny.png` with a low pass on (the
// filtered field beside the spectrum), opened in Debian's headless chromium
// at that address's fragment and taken once the page is ready.
//   node tools/web_picture.mjs --explorer=PATH --modules=DIR --scratch=DIR OUT.png
// (--modules: a folder with playwright-core, as the web tests take it:
// build/tests/web)
import path from "node:path";
import { fileURLToPath } from "node:url";

import { launchBrowser, openPage } from "../tests/web/support/browser.js";
import { startServer } from "../tests/web/support/server.js";

const out = process.argv.slice(2).find((a) => !a.startsWith("--"));
if (!out) {
  process.stderr.write("usage: node tools/web_picture.mjs --explorer=PATH --modules=DIR " +
                       "--scratch=DIR OUT.png\n");
  process.exit(2);
}
const browser = await launchBrowser();
// the file named as a user in the project folder names it
const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const server = await startServer({ files: ["data/bunny.png"], cwd: root });
try {
  const page = await openPage(browser, server, "space=filtered&lowpass=8&shape=butterworth:4",
                              { width: 1400, height: 820 });
  await page.screenshot({ path: path.resolve(out) });
} finally {
  await server.stop();
  await browser.close();
}

// The notebook comparison. Ours: a page on `fieldexplorer --serve FILE` with
// the filtered field beside the spectrum, from the program's start to the
// first complete frame, then the low pass's cutoff changed by its key to the
// page ready again. The baseline: numpy and matplotlib in a waiting Python
// (notebook_kernel.py, imports done), each PNG it writes shown in a page as
// a notebook shows one (a data: address, decoded); from the line sent to
// the picture decoded.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { act } from "../../tests/web/support/browser.js";
import { Lines } from "../../tests/web/support/server.js";
import { benchPage, launchBrowser, now, report, stamps, startServer, waitReady,
         warmBrowser }
    from "./session.mjs";

const kFragment = "space=filtered&lowpass=8";

export async function ours(file, cwd) {
  const browser = await launchBrowser();
  let server = null;
  try {
    await warmBrowser(browser);
    const page = await benchPage(browser);
    await page.goto("about:blank");
    const start = now();
    server = await startServer({ files: [file], cwd });
    await page.goto(server.pageAddress(kFragment), { timeout: 120000 });
    await waitReady(page, "the first picture", 120000);
    const first = ((await stamps(page)).readyAt - start) / 1000;
    const changes = [];
    for (const key of ["=", "-", "=", "-", "="]) {
      const pressed = now();
      await act(page, `the cutoff's key ${key}`, () => page.keyboard.press(key));
      changes.push((now() - pressed) / 1000);
    }
    report({ first, lowpass: changes.sort((a, b) => a - b)[2], changes });
  } finally {
    await server?.stop();
    await browser.close();
  }
}

export async function baseline(file, cwd) {
  const kernelPath = path.join(path.dirname(fileURLToPath(import.meta.url)), "notebook_kernel.py");
  const kernel = spawn("/usr/bin/python3", [kernelPath], { cwd, stdio: ["pipe", "pipe", "inherit"] });
  const lines = new Lines(kernel.stdout);
  const browser = await launchBrowser();
  try {
    await lines.waitFor(/^ready$/, "the kernel's imports", 0, 120000);
    const page = await benchPage(browser);
    await page.setContent("<img id=shown>");
    let answered = 1;
    const shown = async (command, png) => {
      const start = now();
      kernel.stdin.write(`${command} ${png}\n`);
      await lines.waitFor(/^done$/, command, answered++, 300000);
      const data = fs.readFileSync(path.resolve(cwd, png)).toString("base64");
      await page.evaluate((source) => {
        const img = document.getElementById("shown");
        img.src = source;
        return img.decode();
      }, `data:image/png;base64,${data}`);
      return (now() - start) / 1000;
    };
    const first = await shown(`open ${file}`, "notebook_spectrum.png");
    const changes = [];
    for (const period of [9, 8, 9]) {
      changes.push(await shown(`lowpass ${period}`, "notebook_filtered.png"));
    }
    report({ first, lowpass: changes.sort((a, b) => a - b)[1], changes });
  } finally {
    kernel.stdin.end();
    await browser.close();
  }
}

// What a web test is given on its command line, as tests/web/CMakeLists.txt
// passes it: node TEST.js --explorer=PATH --scratch=DIR --modules=DIR
// [--page=DIR] [--live-writer=PATH]. The browser is Debian's chromium, or
// the one FIELDVIEWER_CHROMIUM names.
import fs from "node:fs";
import path from "node:path";

function argument(name) {
  const prefix = `--${name}=`;
  const found = process.argv.find((a) => a.startsWith(prefix));
  return found === undefined ? null : found.slice(prefix.length);
}

function required(name) {
  const value = argument(name);
  if (!value) {
    throw new Error(`this test needs --${name}=... (tests/web/CMakeLists.txt passes it)`);
  }
  return value;
}

// The program, a folder of this test's own (emptied first), the folder
// holding node_modules with playwright-core.
export const explorer = required("explorer");
export const modules = required("modules");
export const pageFolder = argument("page");
export const liveWriter = argument("live-writer");

export const scratch = (() => {
  const folder = required("scratch");
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  return folder;
})();

export function scratchPath(...names) {
  return path.join(scratch, ...names);
}

// The chromium to drive: FIELDVIEWER_CHROMIUM, else the first chromium (or
// chromium-browser) on PATH.
export function chromiumPath() {
  const given = process.env.FIELDVIEWER_CHROMIUM;
  if (given) {
    return given;
  }
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH: install Debian's chromium, or name one in FIELDVIEWER_CHROMIUM");
}

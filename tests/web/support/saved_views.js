// The explorer's own pictures of a state: the session part of a page's
// fragment turned into the command line's options, and the two panes' views
// written by `fieldexplorer --save` (no server, no browser), as the
// reference a page's panes must show cell for cell.
import assert from "node:assert/strict";
import path from "node:path";

import { readPng } from "./png.js";
import { runExplorer } from "./server.js";

// {space, spectrum, options}: the views the fragment shows and the options
// that give the same state on the command line.
export function fragmentState(fragment) {
  const values = new URLSearchParams(fragment);
  const options = [];
  let space = "picture";
  let spectrum = "magnitude";
  for (const [name, value] of values) {
    if (name === "space") {
      space = value;
    } else if (name === "spectrum") {
      spectrum = value;
    } else if (name === "colormap") {
      if (value !== "own") options.push("--colormap", value);
    } else if (["lowpass", "highpass", "bandpass", "shape", "frame", "scale", "limits"].includes(name)) {
      options.push(`--${name}`, value);
    } else if (name === "window") {
      if (value !== "none") options.push("--window", value);
    } else if (name === "periodic-smooth") {
      if (value === "on") options.push("--periodic-smooth");
    } else if (!["zoom", "x", "y", "panel", "nofilter"].includes(name)) {
      throw new Error(`a fragment's ${name} this test cannot give the command line`);
    }
  }
  return { space, spectrum, options };
}

// Writes both panes' views of the fragment's state of `files` into
// `folder` and reads them: {space, spectrum}.
export async function savedPanes(files, fragment, folder, tag) {
  const { space, spectrum, options } = fragmentState(fragment);
  const spaceFile = path.join(folder, `${tag}-space.png`);
  const spectrumFile = path.join(folder, `${tag}-spectrum.png`);
  const args = ["--save", `${space}=${spaceFile}`, "--save", `${spectrum}=${spectrumFile}`,
                ...options, ...files];
  const run = await runExplorer(args);
  assert.equal(run.code, 0, `fieldexplorer ${args.join(" ")}:\n${run.stdout}${run.stderr}`);
  return { space: readPng(spaceFile), spectrum: readPng(spectrumFile) };
}

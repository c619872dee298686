// The tests' pictures, written as .npy files of 32-bit floats: small and
// lopsided (not square, nothing symmetric), so that a flip, a transpose or a
// swap of the panes shows.
import fs from "node:fs";

// Writes rows (top row first, as .npy holds a picture) of width x height
// values of cell(x, y) (y = 0 the top row) as a little-endian float32 .npy.
export function writeNpy(file, width, height, cell) {
  let header = `{'descr': '<f4', 'fortran_order': False, 'shape': (${height}, ${width}), }`;
  const unpadded = 10 + header.length + 1;
  header += " ".repeat((64 - (unpadded % 64)) % 64) + "\n";
  const head = Buffer.alloc(10);
  Buffer.from([0x93]).copy(head, 0);
  head.write("NUMPY", 1, "latin1");
  head[6] = 1;
  head[7] = 0;
  head.writeUInt16LE(header.length, 8);
  const cells = Buffer.alloc(4 * width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      cells.writeFloatLE(cell(x, y), 4 * (y * width + x));
    }
  }
  fs.writeFileSync(file, Buffer.concat([head, Buffer.from(header, "latin1"), cells]));
  return file;
}

// A field with structure at several scales and in one corner only: a ramp
// across, a bright block near the top left, stripes of a period of 6 cells
// slanted, and a `seed` that moves the block and the stripes (frames of a
// stack: seeds 0 to 2 look unlike each other even scaled to their range).
export function lopsided(width, height, seed = 0) {
  return (x, y) => {
    const ramp = x / width;
    const left = 3 + 2 * seed;
    const block = x >= left && x < left + Math.floor(width / 5) && y >= 2 && y < 2 + Math.floor(height / 4) ? 0.6 : 0;
    const stripes = 0.25 * Math.sin((2 * Math.PI * (x + 2 * y + 2 * seed)) / 6);
    return ramp * 0.5 + block + stripes + 0.1 * seed;
  };
}

export function writeLopsided(file, width, height, seed = 0) {
  return writeNpy(file, width, height, lopsided(width, height, seed));
}

// Reads a little-endian float32 .npy of two dimensions (a file, or its
// bytes): {width, height, at(x, y)} with y = 0 the top row, as it holds it.
export function readNpy(file) {
  return parseNpy(fs.readFileSync(file), file);
}

export function parseNpy(bytes, what = "the bytes") {
  const file = what;
  if (bytes.toString("latin1", 1, 6) !== "NUMPY") {
    throw new Error(`${file} is no .npy`);
  }
  const headerLength = bytes[6] === 1 ? bytes.readUInt16LE(8) : bytes.readUInt32LE(8);
  const start = bytes[6] === 1 ? 10 : 12;
  const header = bytes.toString("latin1", start, start + headerLength);
  const shape = /'shape':\s*\((\d+),\s*(\d+)\)/.exec(header);
  if (!/'descr':\s*'<f4'/.test(header) || !/'fortran_order':\s*False/.test(header) || !shape) {
    throw new Error(`${file}: not a C-ordered float32 array of two dimensions: ${header}`);
  }
  const height = Number(shape[1]);
  const width = Number(shape[2]);
  const data = start + headerLength;
  return { width, height, at: (x, y) => bytes.readFloatLE(data + 4 * (y * width + x)) };
}

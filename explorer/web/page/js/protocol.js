// The messages of the page's side of docs/web_protocol.md: the JSON the page
// sends, and the binary frames the server sends (tiles and saved files)
// decoded. A tile's cell is q = b * 256 + f: b the byte the colour maps
// index, f the next 8 bits of the value times 255, 65535 a missing cell.

export const kMissingCell = 65535;
export const kMissingIndex = 256;
const kTileHeader = 32;
const kFileHeader = 8;

const magicOf = (view) =>
  String.fromCharCode(view.getUint8(0), view.getUint8(1), view.getUint8(2), view.getUint8(3));

// The kind of a binary frame: "tile", "file", or null.
export function frameKind(buffer) {
  if (buffer.byteLength < 4) {
    return null;
  }
  const magic = magicOf(new DataView(buffer));
  return magic === "FVT1" ? "tile" : magic === "FVF1" ? "file" : null;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// A tile frame: {pane, level, column, row, width, height, revision, cells},
// cells a Uint16Array of width x height, the tile's bottom row first.
export function decodeTile(buffer) {
  if (buffer.byteLength < kTileHeader || frameKind(buffer) !== "tile") {
    throw new Error(`not a tile frame (${buffer.byteLength} bytes)`);
  }
  const view = new DataView(buffer);
  const tile = {
    pane: view.getUint8(4),
    level: view.getInt32(8, true),
    column: view.getInt32(12, true),
    row: view.getInt32(16, true),
    width: view.getInt32(20, true),
    height: view.getInt32(24, true),
    revision: view.getInt32(28, true),
  };
  if (tile.pane > 1 || tile.level < 0 || tile.column < 0 || tile.row < 0 || tile.width <= 0 ||
      tile.height <= 0) {
    throw new Error(`a tile frame with a bad header: pane ${tile.pane}, level ${tile.level}, ` +
                    `tile (${tile.column}, ${tile.row}), ${tile.width} x ${tile.height}`);
  }
  const count = tile.width * tile.height;
  if (buffer.byteLength !== kTileHeader + 2 * count) {
    throw new Error(`a ${tile.width} x ${tile.height} tile frame of ${buffer.byteLength} bytes`);
  }
  if (littleEndian) {
    tile.cells = new Uint16Array(buffer, kTileHeader, count);
  } else {
    tile.cells = new Uint16Array(count);
    for (let i = 0; i < count; i++) {
      tile.cells[i] = view.getUint16(kTileHeader + 2 * i, true);
    }
  }
  return tile;
}

// A file frame: {name, bytes} (bytes a Uint8Array over the frame).
export function decodeFile(buffer) {
  if (buffer.byteLength < kFileHeader || frameKind(buffer) !== "file") {
    throw new Error(`not a file frame (${buffer.byteLength} bytes)`);
  }
  const view = new DataView(buffer);
  const nameLength = view.getUint32(4, true);
  if (nameLength === 0 || kFileHeader + nameLength > buffer.byteLength) {
    throw new Error(`a file frame whose name of ${nameLength} bytes does not fit its ` +
                    `${buffer.byteLength} bytes`);
  }
  const name = new TextDecoder("utf-8", { fatal: true })
                   .decode(new Uint8Array(buffer, kFileHeader, nameLength));
  // a plain file name only: it becomes the download's name
  if (name.includes("/") || name.includes("\\") || name === "." || name === "..") {
    throw new Error(`a file frame named '${name}', not a plain file name`);
  }
  return { name, bytes: new Uint8Array(buffer, kFileHeader + nameLength) };
}

// The colour table entry of a cell: its byte, or kMissingIndex.
export function colourIndexOf(q) {
  return q === kMissingCell ? kMissingIndex : q >> 8;
}

// The view value a cell stands for, to 1/65280; NaN for a missing one.
export function valueOf(q) {
  return q === kMissingCell ? NaN : q / 65280;
}

// Messages to the server.
export const hello = (fragment) => ({ t: "hello", fragment });
export const setState = (state) => ({ t: "set", state });
export const key = (character) => ({ t: "key", key: character });
export const view = (pane, level, tiles) => ({ t: "view", pane, level, tiles });
export const paint = (x, y) => ({ t: "paint", x, y });
export const mask = (x0, y0, x1, y1, pass) => ({ t: "mask", x0, y0, x1, y1, pass });
export const readout = (pane, x, y) => ({ t: "readout", pane, x, y });
export const frame = (k) => ({ t: "frame", frame: k });
export const save = () => ({ t: "save" });
export const quit = () => ({ t: "quit" });

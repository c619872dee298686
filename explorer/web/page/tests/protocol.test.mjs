// Binary frames as docs/web_protocol.md lays them out, built here byte by
// byte: a tile's header and cells (q = b * 256 + f, 65535 missing), a saved
// file's name and bytes, and the frames the page must refuse.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { decodeMapTable } from "../js/colormaps.js";
import { colourIndexOf, decodeFile, decodeTile, frameKind, kMissingIndex, valueOf }
    from "../js/protocol.js";

// A tile frame of these header fields and cells.
function tileFrame({ magic = "FVT1", pane = 0, level = 0, column = 0, row = 0, width = 1, height = 1,
                     revision = 0 }, cells, extraBytes = 0) {
  const buffer = new ArrayBuffer(32 + 2 * cells.length + extraBytes);
  const bytes = new Uint8Array(buffer);
  for (let i = 0; i < 4; i++) {
    bytes[i] = magic.charCodeAt(i);
  }
  const view = new DataView(buffer);
  view.setUint8(4, pane);
  view.setInt32(8, level, true);
  view.setInt32(12, column, true);
  view.setInt32(16, row, true);
  view.setInt32(20, width, true);
  view.setInt32(24, height, true);
  view.setInt32(28, revision, true);
  cells.forEach((q, i) => view.setUint16(32 + 2 * i, q, true));
  return buffer;
}

function fileFrame(nameBytes, body, nameLength = nameBytes.length) {
  const buffer = new ArrayBuffer(8 + nameBytes.length + body.length);
  const bytes = new Uint8Array(buffer);
  bytes.set([70, 86, 70, 49]);  // FVF1
  new DataView(buffer).setUint32(4, nameLength, true);
  bytes.set(nameBytes, 8);
  bytes.set(body, 8 + nameBytes.length);
  return buffer;
}

// The cell of view value v as the protocol says the server makes it.
function cellOf(v) {
  if (Number.isNaN(v)) {
    return 65535;
  }
  const scaled = v * 255;
  const b = Math.max(0, Math.min(255, Math.trunc(scaled)));
  const f = b === 255 ? 0 : Math.max(0, Math.min(255, Math.floor((scaled - b) * 256)));
  return b * 256 + f;
}

describe("tiles", () => {
  test("the header's fields, little-endian, and the cells in order", () => {
    const cells = [0, 255, 256, 65280, 65535, 32767];  // 3 x 2, the bottom row first
    const tile = decodeTile(tileFrame({ pane: 1, level: 2, column: 3, row: 1, width: 3, height: 2,
                                        revision: 70000 }, cells));
    assert.deepEqual({ ...tile, cells: undefined },
                     { pane: 1, level: 2, column: 3, row: 1, width: 3, height: 2, revision: 70000,
                       cells: undefined });
    assert.deepEqual([...tile.cells], cells);
  });
  test("colour entries and values of q, 65535 the missing cell", () => {
    // [q, the colour entry, the value]
    const table = [
      [0, 0, 0], [255, 0, 255 / 65280], [256, 1, 256 / 65280], [511, 1, 511 / 65280],
      [32767, 127, 32767 / 65280], [65279, 254, 65279 / 65280], [65280, 255, 1],
      [65535, kMissingIndex, NaN],
    ];
    for (const [q, entry, value] of table) {
      assert.equal(colourIndexOf(q), entry, `entry of ${q}`);
      assert.ok(Object.is(valueOf(q), value) || valueOf(q) === value, `value of ${q}`);
    }
    assert.equal(kMissingIndex, 256);
  });
  test("a value's cell comes back as its byte and to 1/65280", () => {
    for (const v of [0, 1e-6, 0.25, 0.5, 1 / 3, 0.999, 254.9 / 255, 1, 1.5, -0.2, NaN]) {
      const q = cellOf(v);
      const byte = Number.isNaN(v) ? kMissingIndex : Math.max(0, Math.min(255, Math.trunc(v * 255)));
      assert.equal(colourIndexOf(q), byte, `byte of ${v}`);
      if (v >= 0 && v <= 1) {
        assert.ok(Math.abs(valueOf(q) - v) < 1 / 65280 + 1e-12, `value of ${v}: ${valueOf(q)}`);
      }
    }
    assert.equal(cellOf(1), 65280);
    assert.notEqual(cellOf(1), 65535);
  });
  test("frames that are not a good tile are refused", () => {
    const good = { width: 2, height: 2 };
    const table = [
      ["too short for a header", new ArrayBuffer(31)],
      ["another magic", tileFrame({ ...good, magic: "FVT2" }, [1, 2, 3, 4])],
      ["cells missing", tileFrame(good, [1, 2, 3])],
      ["cells too many", tileFrame(good, [1, 2, 3, 4], 2)],
      ["an odd byte over", tileFrame(good, [1, 2, 3, 4], 1)],
      ["pane 2", tileFrame({ ...good, pane: 2 }, [1, 2, 3, 4])],
      ["a negative width", tileFrame({ width: -2, height: -2 }, [1, 2, 3, 4])],
      ["no cells", tileFrame({ width: 0, height: 5 }, [])],
      ["a negative level", tileFrame({ ...good, level: -1 }, [1, 2, 3, 4])],
      ["a negative column", tileFrame({ ...good, column: -1 }, [1, 2, 3, 4])],
    ];
    for (const [what, frame] of table) {
      assert.throws(() => decodeTile(frame), Error, what);
    }
  });
});

describe("files", () => {
  const encoder = new TextEncoder();
  test("the name and the bytes to the frame's end", () => {
    const file = decodeFile(fileFrame(encoder.encode("explorer_space_1.png"), [137, 80, 78, 71, 0]));
    assert.equal(file.name, "explorer_space_1.png");
    assert.deepEqual([...file.bytes], [137, 80, 78, 71, 0]);
    const empty = decodeFile(fileFrame(encoder.encode("profile_é.csv"), []));
    assert.equal(empty.name, "profile_é.csv");
    assert.equal(empty.bytes.length, 0);
  });
  test("frames that are not a good file are refused", () => {
    const table = [
      ["too short", new ArrayBuffer(7)],
      ["a name longer than the frame", fileFrame(encoder.encode("a.png"), [], 99)],
      ["no name", fileFrame(new Uint8Array(0), [1, 2])],
      ["a path", fileFrame(encoder.encode("../a.png"), [1])],
      ["a folder's", fileFrame(encoder.encode("d/a.png"), [1])],
      ["a backslash", fileFrame(encoder.encode("d\\a.png"), [1])],
      ["not UTF-8", fileFrame(new Uint8Array([0xff, 0xfe, 0x41]), [1])],
    ];
    for (const [what, frame] of table) {
      assert.throws(() => decodeFile(frame), Error, what);
    }
  });
  test("the kind of a frame by its magic", () => {
    assert.equal(frameKind(tileFrame({}, [0])), "tile");
    assert.equal(frameKind(fileFrame(encoder.encode("a"), [])), "file");
    assert.equal(frameKind(new Uint8Array([70, 86, 84]).buffer), null);
    assert.equal(frameKind(new Uint8Array([70, 86, 88, 49]).buffer), null);
  });
});

describe("colour tables", () => {
  test("257 RGB colours to RGBA, the missing colour last", () => {
    const rgb = new Uint8Array(257 * 3);
    for (let i = 0; i < 256; i++) {
      rgb.set([i, 255 - i, (7 * i) % 256], 3 * i);
    }
    rgb.set([255, 0, 255], 3 * 256);
    const rgba = decodeMapTable(Buffer.from(rgb).toString("base64"));
    assert.equal(rgba.length, 257 * 4);
    assert.deepEqual([...rgba.subarray(0, 8)], [0, 255, 0, 255, 1, 254, 7, 255]);
    assert.deepEqual([...rgba.subarray(4 * 200, 4 * 201)], [200, 55, (7 * 200) % 256, 255]);
    assert.deepEqual([...rgba.subarray(4 * 256)], [255, 0, 255, 255]);
  });
  test("a table of another size or not base64 is refused", () => {
    assert.throws(() => decodeMapTable(Buffer.alloc(256 * 3).toString("base64")), /768 bytes/);
    assert.throws(() => decodeMapTable(Buffer.alloc(258 * 3).toString("base64")));
    assert.throws(() => decodeMapTable("not base64 at all!"));
  });
});

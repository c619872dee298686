// A PNG reader for the tests' checks: the explorer's saved views and the
// browser's screenshots, 8-bit grey, grey + alpha, RGB, RGBA or palette, not
// interlaced, read into RGBA with node's zlib alone.
import fs from "node:fs";
import zlib from "node:zlib";

const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const kChannels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// {width, height, rgba: Uint8Array of width * height * 4, top row first}
export function decodePng(bytes) {
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(kSignature)) {
    throw new Error("not a PNG");
  }
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at + 8 <= bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    at += 12 + length;
    if (type === "IHDR") {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                 colour: body[9], interlace: body[12] };
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
  }
  if (!header || header.depth !== 8 || header.interlace !== 0 || !(header.colour in kChannels)) {
    throw new Error(`a PNG this reader does not take: ${JSON.stringify(header)}`);
  }
  const { width, height, colour } = header;
  const channels = kChannels[colour];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  if (raw.length < height * (stride + 1)) {
    throw new Error("a PNG with too few bytes");
  }
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const source = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = above[x];
      const c = x >= channels ? above[x - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (predictor === undefined) {
        throw new Error(`a PNG row with filter ${filter}`);
      }
      row[x] = (source[x] + predictor) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const p = rows.subarray(i * channels, (i + 1) * channels);
    let pixel;
    if (colour === 0) pixel = [p[0], p[0], p[0], 255];
    else if (colour === 4) pixel = [p[0], p[0], p[0], p[1]];
    else if (colour === 2) pixel = [p[0], p[1], p[2], 255];
    else if (colour === 6) pixel = [p[0], p[1], p[2], p[3]];
    else pixel = [palette[3 * p[0]], palette[3 * p[0] + 1], palette[3 * p[0] + 2], 255];
    rgba.set(pixel, 4 * i);
  }
  return { width, height, rgba };
}

export function readPng(file) {
  return decodePng(fs.readFileSync(file));
}

// The [r, g, b] of pixel (x, y), y down from the top row.
export function pixelAt(image, x, y) {
  const i = 4 * (y * image.width + x);
  return [image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]];
}

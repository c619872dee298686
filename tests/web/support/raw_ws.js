// A WebSocket client over a plain socket (RFC 6455), so that a test can send
// what no browser would: a foreign or missing Origin, frames unmasked,
// binary, oversized or split, and drop the connection halfway. It keeps every
// message the server sends, and the close frame's code and reason.
import crypto from "node:crypto";
import net from "node:net";

import { kDeadlineMs, waitOn, within } from "./deadline.js";
import { parseHead } from "./raw_http.js";

const kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

export const OP = { continuation: 0, text: 1, binary: 2, close: 8, ping: 9, pong: 10 };

// One frame as a client sends it: masked unless told otherwise.
export function encodeFrame(opcode, payload, { fin = true, mask = true, rsv = 0 } = {}) {
  const data = Buffer.isBuffer(payload) ? payload : Buffer.from(payload || "", "utf8");
  const length = data.length;
  const head = [(fin ? 0x80 : 0) | (rsv << 4) | opcode];
  let extended = Buffer.alloc(0);
  if (length < 126) {
    head.push((mask ? 0x80 : 0) | length);
  } else if (length < 65536) {
    head.push((mask ? 0x80 : 0) | 126);
    extended = Buffer.alloc(2);
    extended.writeUInt16BE(length);
  } else {
    head.push((mask ? 0x80 : 0) | 127);
    extended = Buffer.alloc(8);
    extended.writeBigUInt64BE(BigInt(length));
  }
  if (!mask) {
    return Buffer.concat([Buffer.from(head), extended, data]);
  }
  const key = crypto.randomBytes(4);
  const masked = Buffer.alloc(length);
  for (let i = 0; i < length; i++) {
    masked[i] = data[i] ^ key[i & 3];
  }
  return Buffer.concat([Buffer.from(head), extended, key, masked]);
}

// The upgrade request, as bytes: options token (query), cookie, origin
// (null: no Origin header), host (the Host header), path.
export function upgradeRequest(port, options = {}) {
  const host = options.host || `127.0.0.1:${port}`;
  const query = options.token ? `?token=${options.token}` : "";
  const key = crypto.randomBytes(16).toString("base64");
  const lines = [`GET ${options.path || "/socket"}${query} HTTP/1.1`, `Host: ${host}`,
                 "Upgrade: websocket", "Connection: Upgrade", `Sec-WebSocket-Key: ${key}`,
                 "Sec-WebSocket-Version: 13"];
  const origin = options.origin === undefined ? `http://${host}` : options.origin;
  if (origin !== null) {
    lines.push(`Origin: ${origin}`);
  }
  if (options.cookie) {
    lines.push(`Cookie: ${options.cookie}`);
  }
  lines.push("", "");
  return { bytes: lines.join("\r\n"), key };
}

export class RawWebSocket {
  constructor(socket, rest) {
    this.socket = socket;
    this.messages = [];
    this.cursor = 0;
    this.closeFrame = null;  // {code, reason} the server sent
    this._buffer = Buffer.alloc(0);
    this._fragments = null;
    this._waiters = new Set();
    this.ended = false;
    this.closed = new Promise((resolve) => {
      socket.on("close", () => {
        this.ended = true;
        this._wake();
        resolve(this.closeFrame);
      });
    });
    socket.on("data", (data) => this._take(data));
    if (rest.length > 0) {
      this._take(rest);
    }
  }

  _wake() {
    for (const waiter of this._waiters) {
      waiter();
    }
  }

  _take(data) {
    this._buffer = Buffer.concat([this._buffer, data]);
    for (;;) {
      const b = this._buffer;
      if (b.length < 2) {
        break;
      }
      let length = b[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (b.length < 4) break;
        length = b.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (b.length < 10) break;
        length = Number(b.readBigUInt64BE(2));
        at = 10;
      }
      const masked = (b[1] & 0x80) !== 0;
      const key = masked ? b.subarray(at, at + 4) : null;
      if (masked) at += 4;
      if (b.length < at + length) {
        break;
      }
      let payload = Buffer.from(b.subarray(at, at + length));
      if (key) {
        payload = payload.map((byte, i) => byte ^ key[i & 3]);
      }
      this._buffer = b.subarray(at + length);
      this._frame(b[0] & 0x80, b[0] & 0x0f, payload);
    }
    this._wake();
  }

  _frame(fin, opcode, payload) {
    if (opcode === OP.close) {
      this.closeFrame = payload.length >= 2
        ? { code: payload.readUInt16BE(0), reason: payload.subarray(2).toString("utf8") }
        : { code: 1005, reason: "" };
      if (!this.socket.destroyed) {
        this.socket.end(encodeFrame(OP.close, payload.subarray(0, 2)));
      }
      return;
    }
    if (opcode === OP.ping) {
      this.socket.write(encodeFrame(OP.pong, payload));
      return;
    }
    if (opcode === OP.pong) {
      return;
    }
    if (opcode !== OP.continuation) {
      this._fragments = { opcode, parts: [] };
    }
    if (!this._fragments) {
      return;
    }
    this._fragments.parts.push(payload);
    if (!fin) {
      return;
    }
    const whole = Buffer.concat(this._fragments.parts);
    const kind = this._fragments.opcode === OP.text ? "text" : "binary";
    this._fragments = null;
    const message = { kind, data: kind === "text" ? whole.toString("utf8") : whole };
    if (kind === "text") {
      try {
        message.json = JSON.parse(message.data);
      } catch {
        message.json = null;
      }
    }
    this.messages.push(message);
  }

  sendRaw(bytes) {
    this.socket.write(bytes);
  }

  sendFrame(opcode, payload, options) {
    this.socket.write(encodeFrame(opcode, payload, options));
  }

  // A message: an object is sent as JSON, a string as it is.
  send(message) {
    this.sendFrame(OP.text, typeof message === "string" ? message : JSON.stringify(message));
  }

  // The next message from the cursor on that `accept` takes; the cursor then
  // moves past it. Rejects at the deadline, or when the connection ends first.
  next(accept, what, timeoutMs = kDeadlineMs) {
    const look = () => {
      for (let i = this.cursor; i < this.messages.length; i++) {
        if (accept(this.messages[i])) {
          this.cursor = i + 1;
          return this.messages[i];
        }
      }
      return undefined;
    };
    return waitOn(this._waiters, look, () => this._endedBefore(what), what, timeoutMs);
  }

  _endedBefore(what) {
    if (!this.ended) {
      return null;
    }
    const said = this.closeFrame ? ` (close ${this.closeFrame.code} ${this.closeFrame.reason})` : "";
    return `the connection ended before ${what}${said}`;
  }

  // Any message from index `from` on that `accept` takes, whatever came
  // before or after it; the cursor stays.
  seen(accept, what, from = 0, timeoutMs = kDeadlineMs) {
    return waitOn(this._waiters, () => this.messages.slice(from).find(accept),
                  () => this._endedBefore(what), what, timeoutMs);
  }

  seenJson(t, accept = () => true, from = 0) {
    return this.seen((m) => m.kind === "text" && m.json && m.json.t === t && accept(m.json),
                     `a "${t}" message`, from).then((m) => m.json);
  }

  // The next JSON message of type `t` (and that `accept` takes).
  nextJson(t, accept = () => true, timeoutMs = kDeadlineMs) {
    return this.next((m) => m.kind === "text" && m.json && m.json.t === t && accept(m.json),
                     `a "${t}" message`, timeoutMs).then((m) => m.json);
  }

  // Waits until the server ends the connection: its close frame ({code,
  // reason}), or null when it closed without one.
  waitClosed(timeoutMs = kDeadlineMs) {
    return within(this.closed, "the server to close the connection", timeoutMs);
  }

  destroy() {
    this.socket.destroy();
  }
}

// Opens /socket: resolves {status, headers, body} when the server refuses
// the upgrade, or {status: 101, headers, ws} when it takes it.
export function openSocket(port, options = {}, timeoutMs = kDeadlineMs) {
  const { bytes, key } = upgradeRequest(port, options);
  const socket = net.connect(port, "127.0.0.1");
  let received = Buffer.alloc(0);
  const answered = new Promise((resolve, reject) => {
    let head = null;
    // A refusal with a Content-Length is taken once its body is in, whether
    // or not the server then closes.
    const refusedBodyIn = () => {
      const end = received.indexOf("\r\n\r\n");
      const length = Number((head.headers["content-length"] || [])[0]);
      if (Number.isFinite(length) && received.length >= end + 4 + length) {
        resolve({ ...head, body: received.subarray(end + 4, end + 4 + length) });
        socket.destroy();
      }
    };
    const onData = (data) => {
      received = Buffer.concat([received, data]);
      if (head) {
        return;
      }
      const end = received.indexOf("\r\n\r\n");
      if (end < 0) {
        return;
      }
      head = parseHead(received.subarray(0, end).toString("latin1"));
      if (head.status !== 101) {
        socket.off("data", onData);
        socket.on("data", (more) => {
          received = Buffer.concat([received, more]);
          refusedBodyIn();
        });
        refusedBodyIn();
        return;
      }
      {
        socket.off("data", onData);
        const accept = crypto.createHash("sha1").update(key + kGuid).digest("base64");
        const given = (head.headers["sec-websocket-accept"] || [])[0];
        if (given !== accept) {
          reject(new Error(`the upgrade's Sec-WebSocket-Accept is ${given}, not ${accept}`));
          socket.destroy();
          return;
        }
        resolve({ ...head, ws: new RawWebSocket(socket, received.subarray(end + 4)) });
      }
    };
    socket.on("data", onData);
    socket.on("error", (error) => (error.code === "ECONNRESET" || error.code === "EPIPE" ? null : reject(error)));
    socket.on("close", () => {
      if (!head) {
        resolve({ status: 0, headers: {}, body: received });
      } else if (head.status !== 101) {
        const end = received.indexOf("\r\n\r\n");
        resolve({ ...head, body: received.subarray(end + 4) });
      }
    });
    socket.on("connect", () => socket.write(bytes, "latin1"));
  });
  // A refusal is read to the server's close; one that keeps the connection
  // open after its answer is closed by us once its body is in.
  return within(answered, "the answer to the upgrade", timeoutMs).catch((error) => {
    socket.destroy();
    throw error;
  });
}

// A connection that has said hello: {ws, state} (the first state).
export async function helloSocket(port, token, fragment, options = {}) {
  const opened = await openSocket(port, { token, ...options });
  if (opened.status !== 101) {
    throw new Error(`the upgrade with the token was answered ${opened.status}: ${opened.body}`);
  }
  const ws = opened.ws;
  ws.send(fragment === undefined ? { t: "hello" } : { t: "hello", fragment });
  const state = await ws.nextJson("state");
  return { ws, state };
}

// A tile frame's header and cells (see docs/web_protocol.md).
export function decodeTile(buffer) {
  if (buffer.length < 32 || buffer.toString("latin1", 0, 4) !== "FVT1") {
    return null;
  }
  const tile = {
    pane: buffer[4],
    level: buffer.readInt32LE(8),
    column: buffer.readInt32LE(12),
    row: buffer.readInt32LE(16),
    width: buffer.readInt32LE(20),
    height: buffer.readInt32LE(24),
    revision: buffer.readInt32LE(28),
  };
  tile.cells = [];
  for (let i = 0; i < tile.width * tile.height && 32 + 2 * i + 1 < buffer.length; i++) {
    tile.cells.push(buffer.readUInt16LE(32 + 2 * i));
  }
  tile.complete = buffer.length === 32 + 2 * tile.width * tile.height;
  return tile;
}

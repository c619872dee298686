// HTTP over a plain socket, so that a test says exactly which bytes go to
// the server (encoded paths, backslashes, NULs, oversized headers) with no
// client library tidying them first.
import net from "node:net";

import { kDeadlineMs, within } from "./deadline.js";

// Parses one answer's head: {status, reason, headers: {name: [values]}}.
export function parseHead(text) {
  const lines = text.split("\r\n");
  const match = /^HTTP\/1\.[01] (\d{3}) ?(.*)$/.exec(lines[0]);
  if (!match) {
    throw new Error(`not an HTTP status line: ${JSON.stringify(lines[0])}`);
  }
  const headers = {};
  for (const line of lines.slice(1)) {
    const at = line.indexOf(":");
    if (at > 0) {
      const name = line.slice(0, at).trim().toLowerCase();
      (headers[name] = headers[name] || []).push(line.slice(at + 1).trim());
    }
  }
  return { status: Number(match[1]), reason: match[2], headers };
}

// Sends `bytes` (a string taken as latin1, or a Buffer) and reads until the
// server closes: {status, headers, body (Buffer), raw (Buffer)}; status 0
// when the server closed without an answer.
export function rawRequest(port, bytes, timeoutMs = kDeadlineMs) {
  const socket = net.connect(port, "127.0.0.1");
  const chunks = [];
  const done = new Promise((resolve, reject) => {
    socket.on("connect", () => socket.write(typeof bytes === "string" ? Buffer.from(bytes, "latin1") : bytes));
    socket.on("data", (data) => chunks.push(data));
    // A server that closes while it is still being written to resets the
    // connection: what it said before still counts.
    socket.on("error", (error) => (error.code === "ECONNRESET" || error.code === "EPIPE" ? null : reject(error)));
    socket.on("close", () => {
      const raw = Buffer.concat(chunks);
      const end = raw.indexOf("\r\n\r\n");
      if (raw.length === 0 || end < 0) {
        resolve({ status: 0, headers: {}, body: Buffer.alloc(0), raw });
        return;
      }
      const head = parseHead(raw.subarray(0, end).toString("latin1"));
      resolve({ ...head, body: raw.subarray(end + 4), raw });
    });
  });
  return within(done, "the server to answer and close", timeoutMs).finally(() => socket.destroy());
}

// A GET (or another method) of `target` with the given headers and
// "Connection: close".
export function request(port, target, headers = {}, method = "GET") {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: 127.0.0.1:${port}`];
  for (const [name, value] of Object.entries(headers)) {
    lines.push(`${name}: ${value}`);
  }
  lines.push("Connection: close", "", "");
  return rawRequest(port, lines.join("\r\n"));
}

export function header(answer, name) {
  const values = answer.headers[name.toLowerCase()];
  return values ? values.join(", ") : undefined;
}

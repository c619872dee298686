// What fieldexplorer --serve lets in and what it keeps out, over plain
// sockets: the token (query, cookie), the WebSocket's Origin, paths that try
// to leave the web folder in every encoding, folders and symlinks, oversized
// and malformed requests and messages, too many connections, slow and
// vanishing clients. After each case the session is unharmed: a fresh page
// with the token still gets its state and its tiles, and at the end the
// server stops as it should.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor, within } from "./support/deadline.js";
import { writeLopsided } from "./support/fields.js";
import { header, rawRequest, request } from "./support/raw_http.js";
import { OP, decodeTile, helloSocket, openSocket } from "./support/raw_ws.js";
import { ExplorerServer, newToken, startServer } from "./support/server.js";
import { pageFolder, scratchPath } from "./support/settings.js";

// The field is big enough that a pane's finest level has several tiles of
// 256 x 256 cells, so that a transfer takes many frames to drop in the middle.
const kWidth = 600;
const kHeight = 400;

const secret = `secret-${crypto.randomBytes(8).toString("hex")}`;
const outside = scratchPath("outside");
const web = scratchPath("web");
let server;
let token;
let cookie;

// A copy of the page folder with bait around it: a secret file beside the
// folder and symlinks in it that lead out to it, by a relative and an
// absolute path and through a linked folder; and files of its own inside, to
// show that the folder served is this one.
function makeWebFolder() {
  assert.ok(pageFolder, "this test needs --page=the page folder as built");
  fs.cpSync(pageFolder, web, { recursive: true, dereference: true });
  fs.mkdirSync(outside, { recursive: true });
  fs.writeFileSync(path.join(outside, "secret.json"), secret);
  fs.writeFileSync(scratchPath("secret.json"), secret);
  fs.writeFileSync(path.join(web, "inside.json"), "inside the web folder\n");
  // inside too, but of a name or kind the server does not serve
  fs.writeFileSync(path.join(web, "inside.txt"), "plain text\n");
  fs.writeFileSync(path.join(web, ".hidden.json"), "a dot file\n");
  fs.writeFileSync(path.join(web, "no-extension"), "no extension\n");
  fs.mkdirSync(path.join(web, "sub"), { recursive: true });
  fs.writeFileSync(path.join(web, "sub", "deeper.json"), "deeper inside\n");
  fs.writeFileSync(path.join(web, "sub", ".hidden.json"), "a dot file\n");
  fs.symlinkSync("../secret.json", path.join(web, "leak.json"));
  fs.symlinkSync(path.join(outside, "secret.json"), path.join(web, "absolute-leak.json"));
  fs.symlinkSync(outside, path.join(web, "out"));
  fs.symlinkSync("../outside", path.join(web, "sub", "up"));
}

before(async () => {
  makeWebFolder();
  const field = writeLopsided(scratchPath("big.npy"), kWidth, kHeight);
  token = newToken();
  cookie = `fieldexplorer_token=${token}`;
  server = await startServer({ token, files: [field], env: { FIELDEXPLORER_WEB: web } });
});

after(async () => {
  if (server && server.alive()) {
    await server.stop();
  }
});

function get(target, headers = {}, method = "GET") {
  return request(server.port, target, headers, method);
}

// A fresh page's connection still works: it gets a state of the field and,
// for a view, the tile it asked for, whole, and then `viewed`.
async function assertUnharmed(what) {
  assert.ok(server.alive(), `the server ended after ${what}\n${server.transcript()}`);
  const { ws, state } = await helloSocket(server.port, token);
  try {
    assert.equal(state.width, kWidth, `the state after ${what}`);
    assert.equal(state.height, kHeight);
    const pane = state.panes[0];
    const [levelWidth, levelHeight] = pane.levels[pane.finest];
    ws.send({ t: "view", pane: 0, level: pane.finest, tiles: [[1, 0]] });
    const tileMessage = await ws.next((m) => m.kind === "binary", `a tile after ${what}`);
    const tile = decodeTile(tileMessage.data);
    assert.ok(tile && tile.complete, `a whole tile after ${what}`);
    assert.deepEqual([tile.pane, tile.level, tile.column, tile.row],
                     [0, pane.finest, 1, 0]);
    assert.equal(tile.width, Math.min(256, levelWidth - 256));
    assert.equal(tile.height, Math.min(256, levelHeight));
    await ws.nextJson("viewed", (m) => m.pane === 0);
  } finally {
    ws.destroy();
  }
  const page = await get(`/?token=${token}`);
  assert.equal(page.status, 200, `the page after ${what}`);
}

function assertNoData(answer, what) {
  const body = answer.body.toString("latin1");
  assert.ok(!body.includes(secret), `${what} leaked the secret`);
  assert.ok(!/<html/i.test(body), `${what} answered the page`);
  assert.ok(!/root:.*:0:0:/.test(body), `${what} answered /etc/passwd`);
}

describe("the token", () => {
  const refused = [
    ["no token", () => "/", {}],
    ["no token, a file", () => "/index.html", {}],
    ["a wrong token of the same length", () => `/?token=${"f".repeat(token.length)}`, {}],
    ["the token less its last character", () => `/?token=${token.slice(0, -1)}`, {}],
    ["the token and one more character", () => `/?token=${token}0`, {}],
    ["the token in upper case", () => `/?token=${token.toUpperCase()}`, {}],
    ["an empty token", () => "/?token=", {}],
    ["the token under another name", () => `/?key=${token}`, {}],
    ["a wrong cookie", () => "/index.html", { Cookie: "fieldexplorer_token=0123456789abcdef0123" }],
    ["the token in a cookie of another name", () => "/index.html", { Cookie: `token=${token}` }],
    ["a token in the path", () => `/${token}/index.html`, {}],
    ["a wrong token in the token path", () => `/token/${"f".repeat(token.length)}/index.html`, {}],
    ["the token less its last character in the token path", () => `/token/${token.slice(0, -1)}/`, {}],
    ["the token in upper case in the token path", () => `/token/${token.toUpperCase()}/index.html`, {}],
    ["an empty token path", () => "/token//index.html", {}],
    ["the token under a longer name", () => `/?tokenx=${token}`, {}],
    ["the cookie's name with more before it", () => "/index.html", { Cookie: `xfieldexplorer_token=${token}` }],
    ["the cookie's value with more after it", () => "/index.html", { Cookie: `fieldexplorer_token=${token}0` }],
  ];
  for (const [what, target, headers] of refused) {
    test(`${what}: 403 and no data`, async () => {
      const answer = await get(target(), headers);
      assert.equal(answer.status, 403, `${what}: ${answer.raw.toString("latin1").slice(0, 300)}`);
      assertNoData(answer, what);
      assert.ok(answer.body.length < 200, `${what}: a short body, not ${answer.body.length} bytes`);
      assert.equal(header(answer, "cache-control"), "no-store", what);
      assert.equal(header(answer, "x-content-type-options"), "nosniff", what);
      assert.ok(!(header(answer, "set-cookie") || "").includes(token), `${what} set the cookie`);
      await assertUnharmed(what);
    });
  }

  test("the token in the query: the page, the cookie and the headers", async () => {
    const answer = await get(`/?token=${token}`);
    assert.equal(answer.status, 200);
    assert.match(header(answer, "content-type"), /^text\/html/);
    assert.match(answer.body.toString(), /<html/);
    const setCookie = header(answer, "set-cookie") || "";
    const parts = setCookie.split(";").map((p) => p.trim());
    assert.equal(parts[0], cookie);
    for (const part of ["HttpOnly", "SameSite=Strict", "Path=/"]) {
      assert.ok(parts.includes(part), `Set-Cookie has ${part}: ${setCookie}`);
    }
    assert.equal(header(answer, "cache-control"), "no-store");
    assert.equal(header(answer, "x-content-type-options"), "nosniff");
    assert.equal(header(answer, "referrer-policy"), "no-referrer");
    assert.equal(header(answer, "content-security-policy"),
                 "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; " +
                 "base-uri 'self'; frame-ancestors 'none'");
  });

  test("the token among other query fields, the cookie among other cookies", async () => {
    for (const [target, headers] of [[`/?x=1&token=${token}&y=2`, {}],
                                     ["/index.html", { Cookie: `a=b; ${cookie}; c=d` }],
                                     [`/page.css?token=${token}`, {}]]) {
      const answer = await get(target, headers);
      assert.equal(answer.status, 200, `${target} ${JSON.stringify(headers)}`);
    }
  });

  test("each request of a kept-alive connection needs the token", async () => {
    const two = `GET /?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n\r\n` +
                `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nConnection: close\r\n\r\n`;
    const answer = await rawRequest(server.port, two);
    const text = answer.raw.toString("latin1");
    const statuses = [...text.matchAll(/HTTP\/1\.1 (\d{3})/g)].map((m) => Number(m[1]));
    assert.equal(statuses[0], 200, text.slice(0, 200));
    assert.ok(statuses.length === 1 || statuses[1] === 403, `the second request's answer: ${statuses}`);
    assert.equal(text.split("<html").length - 1, 1, "the page answered once only");
  });

  test("/index.html with the token is the page too", async () => {
    const answer = await get(`/index.html?token=${token}`);
    assert.equal(answer.status, 200);
    assert.match(answer.body.toString(), /<html/);
  });

  test("the cookie alone opens the page's other files, with their types", async () => {
    const cases = [["/inside.json", null], ["/sub/deeper.json", null], ["/page.css", /^text\/css/],
                   ["/index.html", /^text\/html/]];
    // the page again, as a reload of an address without the token gets it
    const page = await get("/", { Cookie: cookie });
    assert.equal(page.status, 200, "/ with the cookie");
    assert.ok(page.body.equals(fs.readFileSync(path.join(web, "index.html"))), "/ is index.html");
    const script = fs.readdirSync(path.join(web, "js")).find((name) => name.endsWith(".js"));
    cases.push([`/js/${script}`, /^(text|application)\/javascript/]);
    for (const [target, type] of cases) {
      const answer = await get(target, { Cookie: cookie });
      assert.equal(answer.status, 200, `${target} with the cookie`);
      if (type) {
        assert.match(header(answer, "content-type"), type, target);
      }
      assert.equal(header(answer, "x-content-type-options"), "nosniff", target);
      assert.equal(header(answer, "cache-control"), "no-store", target);
      assert.equal(header(answer, "referrer-policy"), "no-referrer", target);
      assert.equal(header(answer, "content-security-policy"),
                   "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; " +
                   "base-uri 'self'; frame-ancestors 'none'", target);
      const onDisk = fs.readFileSync(path.join(web, target.slice(1)));
      assert.ok(answer.body.equals(onDisk), `${target}: the file's bytes`);
    }
  });

  test("HEAD answers the head alone; other methods are refused", async () => {
    const head = await get(`/?token=${token}`, {}, "HEAD");
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    for (const method of ["POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE"]) {
      const answer = await get(`/?token=${token}`, { "Content-Length": "0" }, method);
      assert.ok(answer.status >= 400 && answer.status < 500, `${method}: ${answer.status}`);
      assertNoData(answer, method);
    }
    await assertUnharmed("other methods");
  });
});

describe("paths that leave the web folder", () => {
  const abs = (p) => p.replace(/^\//, "");
  const refused = () => [
    "/../secret.json",
    "/../outside/secret.json",
    "/%2e%2e/secret.json",
    "/%2E%2E/secret.json",
    "/.%2e/secret.json",
    "/%2e./secret.json",
    "/%252e%252e/secret.json",
    "/%252e%252e%252fsecret.json",
    "/..%2fsecret.json",
    "/%2e%2e%2fsecret.json",
    "/%2e%2e%2Fsecret.json",
    "/js/../../secret.json",
    "/js/%2e%2e/%2e%2e/secret.json",
    "/sub/..%2f..%2fsecret.json",
    "/./../secret.json",
    "/..\\secret.json",
    "/..%5csecret.json",
    "/..%5Csecret.json",
    "/js\\..\\..\\secret.json",
    "/%c0%ae%c0%ae/secret.json",
    "/index.html%00",
    "/index.html%00.png",
    "/inside.json%00.js",
    `//${abs(outside)}/secret.json`,
    `/%2f${abs(outside).replace(/\//g, "%2f")}%2fsecret.json`,
    `/%2F${abs(outside)}/secret.json`,
    "/../../../../../../../../etc/passwd",
    "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
    "/leak.json",
    "/absolute-leak.json",
    "/out/secret.json",
    "/sub/up/secret.json",
    "/out",
    "/out/",
    "/sub",
    "/sub/",
    "/js/",
    "/js",
    "/nothing-here.json",
    "/inside.txt",
    "/no-extension",
    "/.hidden.json",
    "/sub/.hidden.json",
    "/%2ehidden.json",
  ];
  test("each is 404 with the cookie, and none shows the secret", async () => {
    const wrong = [];
    for (const target of refused()) {
      const answer = await get(target, { Cookie: cookie });
      assertNoData(answer, target);
      if (answer.status !== 404) {
        wrong.push(`${target}: ${answer.status}`);
      }
    }
    assert.deepEqual(wrong, [], "paths not answered 404");
    await assertUnharmed("the paths");
  });

  test("without the token each is 403 first", async () => {
    for (const target of refused().slice(0, 8)) {
      const answer = await get(target);
      assert.equal(answer.status, 403, target);
      assertNoData(answer, target);
    }
  });

  test("request targets that are no path are refused", async () => {
    for (const target of ["../secret.json", "secret.json", `http://127.0.0.1:${server.port}/../secret.json`,
                          "*", `${outside}/secret.json`.replace(/^\//, "")]) {
      const answer = await get(target, { Cookie: cookie });
      assert.ok(answer.status === 0 || (answer.status >= 400 && answer.status < 500),
                `${target}: ${answer.status}`);
      assertNoData(answer, target);
    }
    await assertUnharmed("targets that are no path");
  });
});

describe("oversized and slow requests, too many connections", () => {
  test("a request line over 8 KiB: 431 or 400 (or 414) and the connection closes", async () => {
    const answer = await get(`/?token=${token}&pad=${"a".repeat(9000)}`);
    assert.ok([400, 414, 431].includes(answer.status), `status ${answer.status}`);
    assertNoData(answer, "a long request line");
    await assertUnharmed("a long request line");
  });

  test("headers over 8 KiB, one long or many: 431 or 400 and the connection closes", async () => {
    const many = {};
    for (let i = 0; i < 300; i++) {
      many[`X-Pad-${i}`] = "b".repeat(30);
    }
    for (const [what, headers] of [["one long header", { "X-Pad": "a".repeat(9000) }],
                                   ["many headers", many]]) {
      const answer = await get(`/?token=${token}`, headers);
      assert.ok([400, 431].includes(answer.status), `${what}: status ${answer.status}`);
      assertNoData(answer, what);
    }
    await assertUnharmed("long headers");
  });

  test("a request that never ends is closed by the server", async () => {
    const socket = net.connect(server.port, "127.0.0.1");
    const received = [];
    socket.on("data", (d) => received.push(d));
    socket.on("error", () => {});
    const closed = new Promise((resolve) => socket.on("close", resolve));
    socket.write(`GET /?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n`);
    // The server's limit is 10 s; this waits for the close, whenever it comes.
    await within(closed, "the server to close a request that never ends", 60000);
    const said = Buffer.concat(received).toString("latin1");
    assert.ok(!/^HTTP\/1\.[01] 200/.test(said), `an unfinished request was answered: ${said.slice(0, 100)}`);
    await assertUnharmed("a request that never ends");
  });

  test("beyond 128 connections at once the others are closed, and then all is well", async () => {
    const count = 140;
    const sockets = [];
    for (let i = 0; i < count; i++) {
      const socket = net.connect(server.port, "127.0.0.1");
      socket.answer = [];
      socket.on("data", (d) => socket.answer.push(d));
      socket.on("error", () => {});
      socket.gone = false;
      socket.ended = new Promise((resolve) => socket.on("close", () => resolve((socket.gone = true))));
      sockets.push(socket);
    }
    // Held open and idle, they fill the server's 128 places; it closes the
    // others at once (an idle one would otherwise last its 10 s).
    await waitFor(() => sockets.filter((s) => s.gone).length >= count - 128,
                  "the server to close the connections over its limit");
    const refused = sockets.filter((s) => s.gone).length;
    // Those still open are served, well before their 10 s are out.
    const request = `GET /?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nConnection: close\r\n\r\n`;
    for (const socket of sockets) {
      if (!socket.gone) {
        socket.write(request);
      }
    }
    await within(Promise.all(sockets.map((s) => s.ended)), "every connection to end");
    const answered = sockets.filter((s) => /^HTTP\/1\.[01] 200/.test(Buffer.concat(s.answer).toString("latin1")));
    assert.ok(answered.length <= 128, `${answered.length} of ${count} connections at once were served`);
    assert.ok(answered.length >= 100, `only ${answered.length} of the ${count - refused} left open were served`);
    // The places come free as the server sees the connections gone.
    await waitFor(async () => (await get(`/?token=${token}`)).status === 200,
                  "the page again after the connections went");
    await assertUnharmed("too many connections");
  });
});

describe("the WebSocket's upgrade", () => {
  const refused = [
    ["no token", () => ({})],
    ["a wrong token", () => ({ token: "f".repeat(token.length) })],
    ["a wrong cookie", () => ({ cookie: "fieldexplorer_token=0123456789abcdef0123" })],
    ["a foreign Origin", () => ({ token, origin: "http://evil.example" })],
    ["a foreign Origin with the cookie", () => ({ cookie, origin: "http://evil.example" })],
    ["no Origin", () => ({ token, origin: null })],
    ["the Origin null", () => ({ token, origin: "null" })],
    ["an https Origin", () => ({ token, origin: `https://127.0.0.1:${server.port}` })],
    ["an Origin of another port", () => ({ token, origin: `http://127.0.0.1:${server.port + 1}` })],
    ["an Origin that only starts as the Host", () => ({ token, origin: `http://127.0.0.1:${server.port}.evil.example` })],
    ["an Origin of another name of the host", () => ({ token, origin: `http://localhost:${server.port}` })],
    ["an Origin with a path", () => ({ token, origin: `http://127.0.0.1:${server.port}/` })],
  ];
  for (const [what, options] of refused) {
    test(`${what}: 403, no upgrade`, async () => {
      const opened = await openSocket(server.port, options());
      if (opened.ws) {
        opened.ws.destroy();
      }
      assert.equal(opened.status, 403, `${what}: answered ${opened.status}`);
      assertNoData(opened, what);
      await assertUnharmed(what);
    });
  }

  test("an upgrade on another path than /socket: 404, no upgrade", async () => {
    for (const path of ["/", "/socket/", "/sockets", "/index.html", "/../socket", "/socket/../x"]) {
      const opened = await openSocket(server.port, { token, path });
      if (opened.ws) {
        opened.ws.destroy();
      }
      assert.equal(opened.status, 404, `${path}: answered ${opened.status}`);
    }
    await assertUnharmed("upgrades on other paths");
  });

  test("a hello in three pieces is one message", async () => {
    const opened = await openSocket(server.port, { token });
    assert.equal(opened.status, 101);
    const ws = opened.ws;
    ws.sendFrame(OP.text, '{"t":', { fin: false });
    ws.sendFrame(OP.ping, "are you there");
    ws.sendFrame(OP.continuation, '"hel', { fin: false });
    ws.sendFrame(OP.continuation, 'lo"}');
    const state = await ws.nextJson("state");
    assert.equal(state.width, kWidth);
    ws.destroy();
  });

  test("the token in the query or in the cookie, with the server's Origin: upgraded", async () => {
    for (const options of [{ token }, { cookie }]) {
      const opened = await openSocket(server.port, options);
      assert.equal(opened.status, 101, JSON.stringify(options));
      opened.ws.send({ t: "hello" });
      const state = await opened.ws.nextJson("state");
      assert.equal(state.width, kWidth);
      opened.ws.destroy();
    }
  });
});

describe("messages that close their connection alone", () => {
  // Each is sent on a fresh connection, after a hello unless `first`. The
  // server closes with 1008 (1009 for a message too large, 1007 for text
  // that is not UTF-8: `code`) and says why on standard error.
  const kPolicy = [1007, 1008, 1009];
  const big = (n) => "x".repeat(n);
  const nested = (depth) => `{"t":"set","state":${"[".repeat(depth)}${"]".repeat(depth)}}`;
  const tiles = (n) => Array.from({ length: n }, (_, i) => [i % 3, 0]);
  const cases = [
    ["a key before hello", { first: true, text: '{"t":"key","key":"s"}' }],
    ["a view before hello", { first: true, text: '{"t":"view","pane":0,"level":0,"tiles":[]}' }],
    ["JSON cut short", { first: true, text: '{"t":"hello"' }],
    ["no JSON", { text: "hello" }],
    ["an array", { text: '["hello"]' }],
    ["a number", { text: "42" }],
    ["null", { text: "null" }],
    ["no t", { text: '{"key":"s"}' }],
    ["an unknown message", { text: '{"t":"launch"}' }],
    ["t not a string", { text: '{"t":7}' }],
    ["a field the message has not", { text: '{"t":"key","key":"s","shell":"rm"}' }],
    ["a field of the wrong type", { text: '{"t":"key","key":115}' }],
    ["a key of two characters", { text: '{"t":"key","key":"ss"}' }],
    ["an empty key", { text: '{"t":"key","key":""}' }],
    ["a pane of 1.0", { text: '{"t":"view","pane":1.0,"level":0,"tiles":[]}' }],
    ["a pane of 2", { text: '{"t":"view","pane":2,"level":0,"tiles":[]}' }],
    ["a negative level", { text: '{"t":"view","pane":0,"level":-1,"tiles":[]}' }],
    ["a tile of one number", { text: '{"t":"view","pane":0,"level":0,"tiles":[[0]]}' }],
    ["a tile of four numbers", { text: '{"t":"view","pane":0,"level":0,"tiles":[[0,0,0,0]]}' }],
    ["a tile revision below -1", { text: '{"t":"view","pane":0,"level":0,"tiles":[[0,0,-2]]}' }],
    ["1025 tiles", { text: JSON.stringify({ t: "view", pane: 0, level: 0, tiles: tiles(1025) }) }],
    ["a number over 10^9", { text: '{"t":"paint","x":1e10,"y":3}' }],
    ["NaN", { text: '{"t":"paint","x":NaN,"y":3}' }],
    ["Infinity", { text: '{"t":"paint","x":Infinity,"y":3}' }],
    ["a readout of pane 3", { text: '{"t":"readout","pane":3,"x":1,"y":1}' }],
    ["a mask's pass not a bool", { text: '{"t":"mask","x0":1,"y0":1,"x1":2,"y1":2,"pass":1}' }],
    ["a frame of 0.5", { text: '{"t":"frame","frame":0.5}' }],
    ["a set of no object", { text: '{"t":"set","state":"space=phase"}' }],
    ["a set value that is an object", { text: '{"t":"set","state":{"space":{"view":"phase"}}}' }],
    ["a set value that is a number", { text: '{"t":"set","state":{"lowpass":8}}' }],
    ["nesting 3000 deep (within 8 KiB)", { text: nested(3000) }],
    ["a save with a field", { text: '{"t":"save","file":"/etc/passwd"}' }],
    ["a hello's fragment over 2 KiB", { first: true, text: JSON.stringify({ t: "hello", fragment: `space=picture&x=${big(2100)}` }) }],
    ["a message over 8 KiB", { code: 1009, text: JSON.stringify({ t: "set", state: { space: big(9000) } }) }],
    ["a hello over 8 KiB", { code: 1009, first: true, text: JSON.stringify({ t: "hello", fragment: big(9000) }) }],
    ["a binary message", { frames: [[OP.binary, Buffer.from('{"t":"key","key":"s"}')]] }],
    ["a message over 8 KiB in three pieces", {
      code: 1009,
      frames: [[OP.text, `{"t":"set","state":{"space":"${big(3000)}`, { fin: false }],
               [OP.continuation, big(3000), { fin: false }],
               [OP.continuation, `${big(3000)}"}}`]],
    }],
    ["text that is not UTF-8", { code: 1007, frames: [[OP.text, Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x7d])]] }],
  ];
  // Closed, but not said to be by policy: these break the WebSocket itself.
  const broken = [
    ["an unmasked frame", { frames: [[OP.text, '{"t":"key","key":"s"}', { mask: false }]] }],
    ["a reserved bit", { frames: [[OP.text, '{"t":"key","key":"s"}', { rsv: 4 }]] }],
    ["a reserved opcode", { frames: [[3, "{}"]] }],
  ];

  // A page that stays connected through every case: its connection is
  // untouched by the others' closes.
  let bystander;
  before(async () => {
    bystander = (await helloSocket(server.port, token)).ws;
  });
  after(() => bystander?.destroy());

  async function sendCase(what, attempt) {
    const { ws } = attempt.first ? { ws: (await openSocket(server.port, { token })).ws }
                              : await helloSocket(server.port, token);
    assert.ok(ws, `${what}: the upgrade`);
    if (attempt.text !== undefined) {
      ws.send(attempt.text);
    }
    for (const [opcode, payload, options] of attempt.frames || []) {
      ws.sendFrame(opcode, payload, options);
    }
    const closed = await ws.waitClosed();
    ws.destroy();
    return closed;
  }

  for (const [what, attempt] of cases) {
    const code = attempt.code || 1008;
    test(`${what}: closed ${code}, said on standard error`, async () => {
      const stderrBefore = server.stderr.lines.length;
      const closed = await sendCase(what, attempt);
      assert.ok(closed && closed.code === code,
                `${what}: closed with ${closed ? `${closed.code} ${closed.reason}` : "no close frame"}, not ${code}`);
      await server.stderr.waitFor(/^ Closed a connection: \S/, `the reason for ${what} on standard error`,
                                  stderrBefore);
      assert.equal(server.stdout.find(/Closed a connection/), null, "a closed connection said on standard output");
      await assertUnharmed(what);
    });
  }
  for (const [what, attempt] of broken) {
    test(`${what}: the connection closes`, async () => {
      await sendCase(what, attempt);
      await assertUnharmed(what);
    });
  }

  test("a message whose name holds control characters: one line on standard error, none of them", async () => {
    const stderrBefore = server.stderr.lines.length;
    const closed = await sendCase("control characters", { text: JSON.stringify({ t: "go\u001b[31m\n Stopped serving\u0007" }) });
    assert.ok(closed && kPolicy.includes(closed.code));
    await server.stderr.waitFor(/^ Closed a connection: /, "the reason on standard error", stderrBefore);
    // the whole of it is in once the next close is said
    await sendCase("a marker", { text: '{"t":"marker"}' });
    const marker = await server.stderr.waitFor(/^ Closed a connection: .*marker/, "the marker's reason", stderrBefore);
    const said = server.stderr.lines.slice(stderrBefore, marker.index);
    assert.equal(said.length, 1, `lines said for one closed connection: ${JSON.stringify(said)}`);
    assert.doesNotMatch(said[0], /[\u0000-\u001f\u007f-\u009f]/, `control characters logged: ${JSON.stringify(said[0])}`);
    assert.doesNotMatch(closed.reason, /[\u0000-\u001f\u007f-\u009f]/, `control characters in the close reason: ${JSON.stringify(closed.reason)}`);
  });

  test("the page connected through all of these still works", async () => {
    assert.ok(!bystander.ended, "the bystander's connection was closed");
    const from = bystander.messages.length;
    bystander.send({ t: "readout", pane: 1, x: 3.5, y: 4.5 });
    const readout = await bystander.seenJson("readout", () => true, from);
    assert.equal(readout.pane, 1);
  });
});

describe("messages a page may get wrong and stay", () => {
  // A `set` the session refuses: a message back, the connection stays, and
  // nothing of the set is applied.
  const cases = [
    ["an unknown name", { nonsense: "1" }],
    ["a mask file (no file names from a page)", { "mask-file": "/etc/passwd" }],
    ["a view of the other pane", { space: "magnitude" }],
    ["a bad value among good ones", { spectrum: "phase", colormap: "viridis", lowpass: "-3" }],
    ["a shape with no filter's period", { shape: "butterworth:0" }],
    ["a window's parameter out of range", { window: "kaiser:1000" }],
  ];
  for (const [what, state] of cases) {
    test(`a set of ${what}: a message, the connection stays, nothing changes`, async () => {
      const { ws, state: first } = await helloSocket(server.port, token);
      try {
        const from = ws.messages.length;
        ws.send({ t: "set", state });
        const message = await ws.seenJson("message", () => true, from);
        assert.ok(message.text.length > 0);
        // the state after the set, for this connection's second message
        const after = await ws.seenJson("state", (s) => s.answered >= 2, from);
        assert.equal(after.fragment, first.fragment, `${what} changed the session`);
        assert.deepEqual(after.panes.map((p) => [p.view, p.map]), first.panes.map((p) => [p.view, p.map]));
        assert.equal(after.filter, first.filter);
        assert.equal(after.analysis, first.analysis);
        assert.equal(after.maskFile, first.maskFile);
        ws.send({ t: "readout", pane: 0, x: 10.5, y: 20.5 });
        const readout = await ws.nextJson("readout");
        assert.equal(readout.pane, 0);
        assert.match(readout.text, /\b10\b.*\b20\b/);
      } finally {
        ws.destroy();
      }
    });
  }

  test("tiles outside the level and levels the pane lacks are passed over", async () => {
    const { ws, state } = await helloSocket(server.port, token);
    try {
      const pane = state.panes[1];
      ws.send({ t: "view", pane: 1, level: pane.levels.length + 3, tiles: [[0, 0]] });
      ws.send({ t: "view", pane: 1, level: pane.finest, tiles: [[1000, 0], [0, 1000], [0, 0]] });
      const viewed = await ws.nextJson("viewed", (m) => m.pane === 1 && m.level === pane.finest);
      assert.equal(viewed.pane, 1);
      const tiles = ws.messages.filter((m) => m.kind === "binary").map((m) => decodeTile(m.data));
      assert.deepEqual(tiles.map((t) => [t.pane, t.level, t.column, t.row]), [[1, pane.finest, 0, 0]]);
    } finally {
      ws.destroy();
    }
    await assertUnharmed("tiles outside the level");
  });
});

describe("clients that vanish", () => {
  test("50 clients dropping mid-handshake, after hello and mid-transfer", async () => {
    const port = server.port;
    const { state } = await helloSocket(port, token).then((h) => (h.ws.destroy(), h));
    const everyTile = (pane) => {
      const level = state.panes[pane].finest;
      const [w, h] = state.panes[pane].levels[level];
      const tiles = [];
      for (let r = 0; r * 256 < h; r++) {
        for (let c = 0; c * 256 < w; c++) {
          tiles.push([c, r]);
        }
      }
      return { t: "view", pane, level, tiles };
    };
    const clients = [];
    for (let i = 0; i < 50; i++) {
      const kind = i % 5;
      clients.push((async () => {
        if (kind === 0) {
          // half an upgrade request, then gone
          const socket = net.connect(port, "127.0.0.1");
          socket.on("error", () => {});
          await within(new Promise((resolve) => socket.on("connect", resolve)), "a connection");
          socket.write(`GET /socket?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpg`);
          socket.destroy();
          return;
        }
        const { ws } = kind === 1 ? { ws: (await openSocket(port, { token })).ws }
                                  : await helloSocket(port, token);
        if (kind === 1) {
          ws.send({ t: "hello" });
          ws.destroy();
          return;
        }
        ws.send(everyTile(0));
        ws.send(everyTile(1));
        // gone as soon as the first bytes of a tile are in (kind 2), after a
        // tile (kind 3), or while the tiles still pour in, reading nothing (4)
        if (kind === 4) {
          ws.socket.pause();
        } else {
          await waitFor(() => ws._buffer.length > 0 || ws.messages.some((m) => m.kind === "binary"),
                        "the first bytes of a tile");
          if (kind === 3) {
            await ws.next((m) => m.kind === "binary", "a tile");
          }
        }
        ws.destroy();
      })());
    }
    await within(Promise.all(clients), "the 50 clients to come and go");
    await assertUnharmed("50 clients that vanished");
  });

  test("a client that reads nothing does not hold up another", async () => {
    const { ws: stuck, state } = await helloSocket(server.port, token);
    stuck.socket.pause();
    const level = state.panes[0].finest;
    // asked again and again, with the tiles' revisions as none held, so that
    // the server has far more to send than the socket takes
    for (let i = 0; i < 40; i++) {
      stuck.send({ t: "view", pane: i % 2, level, tiles: [[0, 0, -1], [1, 0, -1], [2, 0, -1], [0, 1, -1], [1, 1, -1], [2, 1, -1]] });
    }
    try {
      await assertUnharmed("a client that reads nothing");
      const { ws } = await helloSocket(server.port, token);
      ws.send({ t: "key", key: "c" });
      const changed = await ws.nextJson("state", (s) => s.answered >= 2);
      // the magnitude's own map is viridis, and the first c gives grey
      assert.notEqual(changed.panes[1].map, state.panes[1].map, "the key's new colour map");
      ws.send({ t: "key", key: "c" });
      ws.send({ t: "key", key: "c" });
      ws.send({ t: "key", key: "c" });
      ws.send({ t: "key", key: "c" });
      const back = await ws.nextJson("state", (s) => s.answered >= 6);
      assert.equal(back.panes[1].map, state.panes[1].map, "five c keys bring the map round");
      ws.destroy();
    } finally {
      stuck.destroy();
    }
  });
});

describe("the server's start and end", () => {
  test("a FIELDEXPLORER_TOKEN too short or of other characters: status 2, a message, no serving", async () => {
    for (const bad of ["short", "0123456789abcde", "0123456789abcdef 0123", "0123456789abcdef/0123",
                       "0123456789abcdef%0123", "0123456789abcdéf0123"]) {
      const tried = new ExplorerServer({ token: bad, files: [scratchPath("big.npy")] });
      const status = await within(tried.exited, `the server to refuse the token ${bad}`);
      assert.equal(status.code, 2, `token ${JSON.stringify(bad)}:\n${tried.transcript()}`);
      assert.ok(tried.stderr.text().trim().length > 0, "a message on standard error");
      assert.equal(tried.stdout.find(/Serving on/), null);
    }
  });

  test("without FIELDEXPLORER_TOKEN a token of 32 or more lowercase hex digits, new each time", async () => {
    const tokens = [];
    for (let i = 0; i < 2; i++) {
      const own = await startServer({ token: null, files: [scratchPath("big.npy")] });
      try {
        assert.match(own.printedToken, /^[0-9a-f]{32,}$/);
        tokens.push(own.printedToken);
        own.token = own.printedToken;
        const answer = await request(own.port, `/?token=${own.token}`);
        assert.equal(answer.status, 200);
      } finally {
        await own.stop();
      }
    }
    assert.notEqual(tokens[0], tokens[1]);
  });

  test("a page's quit: every page told stopped, then Stopped serving and status 0", async () => {
    const own = await startServer({ files: [scratchPath("big.npy")] });
    try {
      const watcher = await helloSocket(own.port, own.token);
      const quitter = await helloSocket(own.port, own.token);
      quitter.ws.send({ t: "quit" });
      await watcher.ws.nextJson("stopped");
      await own.checkStopped();
    } finally {
      own.kill();
    }
  });
});

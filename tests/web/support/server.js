// fieldexplorer --serve run as a user runs it: started with a token of the
// test's own in FIELDEXPLORER_TOKEN and no X display, its address taken from
// the line it prints, and ended with SIGTERM, after which it must say
// " Stopped serving" and end with status 0.
import { spawn } from "node:child_process";
import crypto from "node:crypto";

import { DeadlineError, kDeadlineMs, waitOn, within } from "./deadline.js";
import { explorer } from "./settings.js";

const kServingLine = /^ Serving on (http:\/\/([^/]+)\/\?token=([A-Za-z0-9_-]+))$/;

export function newToken() {
  return crypto.randomBytes(24).toString("hex");
}

// The lines a stream of a child prints, as they come, with waits for them.
class Lines {
  constructor(stream) {
    this.lines = [];
    this._partial = "";
    this._waiters = new Set();
    stream.setEncoding("utf8");
    stream.on("data", (text) => {
      const parts = (this._partial + text).split("\n");
      this._partial = parts.pop();
      this.lines.push(...parts);
      this._wake();
    });
    stream.on("end", () => {
      if (this._partial !== "") {
        this.lines.push(this._partial);
        this._partial = "";
      }
      this.ended = true;
      this._wake();
    });
  }

  _wake() {
    for (const waiter of this._waiters) {
      waiter();
    }
  }

  text() {
    return this.lines.join("\n");
  }

  // The first line from index `from` on that matches `pattern`.
  find(pattern, from = 0) {
    for (let i = from; i < this.lines.length; i++) {
      if (pattern.test(this.lines[i])) {
        return { line: this.lines[i], index: i };
      }
    }
    return null;
  }

  // Waits for such a line; rejects at the deadline or when the stream ends
  // without one.
  waitFor(pattern, what, from = 0, timeoutMs = kDeadlineMs) {
    return waitOn(this._waiters, () => this.find(pattern, from) ?? undefined,
                  () => (this.ended ? `the stream ended without ${what}` : null), what, timeoutMs);
  }
}

export class ExplorerServer {
  // options: args (before the files), files, env (added), token (else a new
  // one; null: none set), address (the --serve value), cwd.
  constructor(options = {}) {
    this.token = options.token === undefined ? newToken() : options.token;
    const env = { ...process.env, ...(options.env || {}) };
    delete env.DISPLAY;  // a server needs no X display
    if (this.token !== null) {
      env.FIELDEXPLORER_TOKEN = this.token;
    } else {
      delete env.FIELDEXPLORER_TOKEN;
    }
    const args = ["--serve", options.address || "127.0.0.1:0", ...(options.args || []),
                  ...(options.files || [])];
    this.commandLine = [explorer, ...args].join(" ");
    this.child = spawn(explorer, args, { env, cwd: options.cwd, stdio: ["pipe", "pipe", "pipe"] });
    this.stdout = new Lines(this.child.stdout);
    this.stderr = new Lines(this.child.stderr);
    this.exited = new Promise((resolve) => {
      this.child.on("exit", (code, signal) => resolve({ code, signal }));
    });
    this.exitStatus = null;
    this.exited.then((status) => (this.exitStatus = status));
  }

  // What it printed, for failure messages.
  transcript() {
    return `${this.commandLine}\n--- standard output:\n${this.stdout.text()}\n` +
           `--- standard error:\n${this.stderr.text()}`;
  }

  // Waits for the Serving line and takes the address from it.
  async serving(timeoutMs = kDeadlineMs) {
    let found;
    try {
      found = await this.stdout.waitFor(kServingLine, "the Serving line", 0, timeoutMs);
    } catch (error) {
      throw new Error(`${error.message}\n${this.transcript()}`);
    }
    const [, url, hostPort, token] = kServingLine.exec(found.line);
    this.url = url;
    this.hostPort = hostPort;
    this.origin = `http://${hostPort}`;
    this.port = Number(hostPort.slice(hostPort.lastIndexOf(":") + 1));
    this.printedToken = token;
    return this;
  }

  // The page's address with the token and a fragment.
  pageAddress(fragment = "") {
    return `${this.origin}/?token=${this.token}${fragment ? "#" + fragment : ""}`;
  }

  alive() {
    return this.exitStatus === null;
  }

  // Ends the server with SIGTERM and checks that it stopped as it should:
  // " Stopped serving" and status 0.
  async stop(timeoutMs = kDeadlineMs) {
    if (this.alive()) {
      this.child.kill("SIGTERM");
    }
    return this.checkStopped(timeoutMs);
  }

  // Waits for the end (after a quit or a signal) and checks it.
  async checkStopped(timeoutMs = kDeadlineMs) {
    let status;
    try {
      status = await within(this.exited, "the server to end", timeoutMs);
    } catch (error) {
      if (error instanceof DeadlineError) {
        this.child.kill("SIGKILL");
      }
      throw new Error(`${error.message}\n${this.transcript()}`);
    }
    await within(new Promise((resolve) => {
      if (this.stdout.ended) resolve();
      else this.child.stdout.on("end", resolve);
    }), "the server's output to end", timeoutMs);
    if (status.code !== 0 || !this.stdout.find(/^ Stopped serving$/)) {
      throw new Error(`the server ended with status ${status.code} (signal ${status.signal}), ` +
                      `expected 0 after " Stopped serving"\n${this.transcript()}`);
    }
    return status;
  }

  // For the end of a test that failed: no server outlives it.
  kill() {
    if (this.alive()) {
      this.child.kill("SIGKILL");
    }
  }
}

// Starts a server and waits until it serves.
export async function startServer(options = {}) {
  const server = new ExplorerServer(options);
  try {
    await server.serving();
  } catch (error) {
    server.kill();
    throw error;
  }
  return server;
}

// Runs fieldexplorer with these arguments (no --serve) to its end: {code,
// stdout, stderr}.
export function runExplorer(args, options = {}, timeoutMs = kDeadlineMs) {
  const env = { ...process.env, ...(options.env || {}) };
  delete env.DISPLAY;
  const child = spawn(explorer, args, { env, cwd: options.cwd, stdio: ["ignore", "pipe", "pipe"] });
  const out = [];
  const err = [];
  child.stdout.on("data", (d) => out.push(d));
  child.stderr.on("data", (d) => err.push(d));
  const done = new Promise((resolve) => {
    child.on("close", (code, signal) =>
      resolve({ code, signal, stdout: Buffer.concat(out).toString(),
                stderr: Buffer.concat(err).toString() }));
  });
  return within(done, `fieldexplorer ${args.join(" ")} to end`, timeoutMs).catch((error) => {
    child.kill("SIGKILL");
    throw error;
  });
}

export { Lines };

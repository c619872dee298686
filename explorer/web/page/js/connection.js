// The page's WebSocket to its session (/socket): messages out as JSON text,
// text and binary frames in, handed to the page by kind. It counts what it
// sent, so the page knows when a command's state has come (the state's
// `answered`: how many of this connection's messages the server had handled).
import { decodeFile, decodeTile, frameKind } from "./protocol.js";

// Messages after which the server sends a state even when nothing changed.
const kCommands = new Set(["set", "key", "frame", "paint", "mask", "save"]);
// The server refuses larger ones and closes the connection.
export const kLargestMessage = 8192;

export class Connection {
  // handlers: {open, state, tile, file, viewed, readout, message, stopped,
  // closed(reason), fault(text)}
  constructor(url, handlers) {
    this._handlers = handlers;
    this.sent = 0;
    this.lastCommand = 0;  // the count sent up to the newest command
    this.answered = 0;
    this.open = false;
    this.socket = new WebSocket(url);
    this.socket.binaryType = "arraybuffer";
    this.socket.addEventListener("open", () => {
      this.open = true;
      handlers.open();
    });
    this.socket.addEventListener("close", (event) => {
      this.open = false;
      handlers.closed(event.reason || `code ${event.code}`);
    });
    this.socket.addEventListener("message", (event) => this._receive(event.data));
  }

  // The JSON text of a message, or null when it is too large to send.
  static textOf(message) {
    const text = JSON.stringify(message);
    return new TextEncoder().encode(text).length > kLargestMessage ? null : text;
  }

  // False when the socket is not open or the message too large.
  send(message) {
    if (!this.open) {
      return false;
    }
    const text = Connection.textOf(message);
    if (text === null) {
      this._handlers.fault(`a ${message.t} message too large to send`);
      return false;
    }
    this.socket.send(text);
    this.sent++;
    if (kCommands.has(message.t)) {
      this.lastCommand = this.sent;
    }
    return true;
  }

  // A command sent whose state has not come yet.
  get commandsWaiting() {
    return this.answered < this.lastCommand;
  }

  _receive(data) {
    const h = this._handlers;
    try {
      if (typeof data !== "string") {
        const kind = frameKind(data);
        if (kind === "tile") {
          h.tile(decodeTile(data));
        } else if (kind === "file") {
          h.file(decodeFile(data));
        } else {
          h.fault(`a binary frame of ${data.byteLength} bytes of no known kind`);
        }
        return;
      }
      const message = JSON.parse(data);
      switch (message.t) {
        case "state":
          // a server that does not count: every command sent is in it
          this.answered = Number.isInteger(message.answered) ? message.answered : this.sent;
          h.state(message);
          break;
        case "viewed":
          h.viewed(message);
          break;
        case "readout":
          h.readout(message);
          break;
        case "message":
          h.message(message.text);
          break;
        case "stopped":
          h.stopped();
          break;
        default:
          h.fault(`a message of no known kind '${message.t}'`);
      }
    } catch (error) {
      h.fault(error.message);
    }
  }
}

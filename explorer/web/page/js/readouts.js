// The readout under the pointer asked of the server: one request at a time,
// and of those asked meanwhile only the newest goes next.
export class Readouts {
  // send(message) sends; false when it could not
  constructor(send) {
    this._send = send;
    this._waiting = false;
    this._next = null;
  }

  get waiting() {
    return this._waiting || this._next !== null;
  }

  ask(request) {
    if (this._waiting) {
      this._next = request;
    } else {
      this._waiting = this._send(request);
    }
  }

  // An answer came: the newest asked meanwhile goes.
  answered() {
    this._waiting = false;
    if (this._next !== null) {
      const next = this._next;
      this._next = null;
      this.ask(next);
    }
  }
}

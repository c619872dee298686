// The page's state written into its address (history.replaceState) on every
// change, at most once in `interval` milliseconds: browsers refuse a flood of
// them. A change within the interval is written at its end.
export class AddressWriter {
  // write(text) puts the text in the address; written() is told after each
  constructor(initial, write, written = () => {}, interval = 100, timers = globalThis) {
    this.text = initial;
    this._write = write;
    this._written = written;
    this._interval = interval;
    this._timers = timers;
    this._timer = null;
    this._compose = null;
  }

  // A change: compose() gives the text the address must hold.
  changed(compose) {
    this._compose = compose;
    if (this._timer === null) {
      this._flush();
    }
  }

  // A change not yet written.
  get waiting() {
    return this._compose !== null;
  }

  _flush() {
    const text = this._compose();
    this._compose = null;
    if (text !== this.text) {
      this._write(text);
      this.text = text;
    }
    this._timer = this._timers.setTimeout(() => {
      this._timer = null;
      if (this._compose !== null) {
        this._flush();
      }
      this._written();
    }, this._interval);
  }
}

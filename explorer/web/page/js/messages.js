// The panel's messages: the session's lines (a state's `messages`, the
// newest last, `said` counting every line ever said) and the page's own (a
// bad `set` answered to this page, the pan and zoom reset, the panel hidden,
// a download), in the order they came.
export const kLinesKept = 100;

export class MessageLog {
  constructor() {
    this.lines = [];
    this._said = null;  // the session's count when last seen
  }

  // The session's lines said since the last state.
  takeState(state) {
    const messages = Array.isArray(state.messages) ? state.messages : [];
    const said = Number.isInteger(state.said) ? state.said : messages.length;
    const fresh = this._said === null ? messages.length
                                      : Math.min(messages.length, Math.max(0, said - this._said));
    this._said = said;
    this._add(messages.slice(messages.length - fresh));
    return fresh > 0;
  }

  add(line) {
    this._add([line]);
  }

  _add(lines) {
    this.lines.push(...lines);
    if (this.lines.length > kLinesKept) {
      this.lines.splice(0, this.lines.length - kLinesKept);
    }
  }
}

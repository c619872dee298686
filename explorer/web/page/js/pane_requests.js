// What a page asks of the server for one pane's tiles. A pane whose view
// changed (another view, another size) lets its tiles go, and tiles still
// coming of the view before are passed over. One `view` at a time a pane: it
// names the visible tiles not held current with the revision each is held
// at (-1: not held), and the next one goes once its `viewed` has come, which
// makes the tiles it named that are held current as of its revision.
import * as protocol from "./protocol.js";

export class PaneRequests {
  constructor(pane, cache) {
    this.pane = pane;
    this.cache = cache;
    this.view = null;
    this.shape = "";
    this.since = 0;      // the pane revision its view began at
    this.views = 0;      // the views sent, as the server counts them
    this.waiting = null; // {view, level, tiles} of the view not yet answered
  }

  // A state's pane: {view, levels, tileSide, revision}.
  takeState(pane) {
    const shape = `${JSON.stringify(pane.levels)}/${pane.tileSide}`;
    if (pane.view !== this.view || shape !== this.shape) {
      this.cache.dropPane(this.pane);
      this.view = pane.view;
      this.shape = shape;
      this.since = pane.revision;
    }
  }

  // Whether a tile frame is of the view the pane shows.
  accepts(tile) {
    return tile.revision >= this.since;
  }

  // A `viewed`: true when it answers the view waiting.
  takeViewed(viewed) {
    if (this.waiting === null || (Number.isInteger(viewed.view) && viewed.view !== this.waiting.view)) {
      return false;
    }
    if (viewed.level === this.waiting.level) {
      this.cache.markCurrent(this.pane, viewed.level, this.waiting.tiles, viewed.revision);
    }
    this.waiting = null;
    return true;
  }

  // Asks, through send(message) (false when it could not), for the tiles of
  // `need` (levels.js's visibleTiles) not held current for `revision`.
  ask(need, revision, send) {
    if (this.waiting !== null || this.cache.allCurrent(this.pane, need.level, need.tiles, revision)) {
      return;
    }
    const held = (c, r) => this.cache.heldRevision(this.pane, need.level, c, r);
    const missing = need.tiles.filter(([c, r]) => held(c, r) < revision);
    if (send(protocol.view(this.pane, need.level, missing.map(([c, r]) => [c, r, held(c, r)])))) {
      this.views++;
      this.waiting = { view: this.views, level: need.level, tiles: missing };
    }
  }
}

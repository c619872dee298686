// The tiles a page holds, by (pane, level, column, row), each with the pane
// revision it is current for and its texture. A pane whose view changed
// (another view, another size) lets its tiles go at once; beyond those drawn,
// a bounded number stay, the least recently drawn going first.

export const kTilesKept = 192;

export class TileCache {
  // release(texture) frees a texture that is let go
  constructor(release = () => {}) {
    this._tiles = new Map();
    this._release = release;
    this._clock = 0;
  }

  static keyOf(pane, level, column, row) {
    return `${pane}/${level}/${column}/${row}`;
  }

  get size() {
    return this._tiles.size;
  }

  get(pane, level, column, row) {
    return this._tiles.get(TileCache.keyOf(pane, level, column, row)) ?? null;
  }

  // -1 when the tile is not held
  heldRevision(pane, level, column, row) {
    const tile = this.get(pane, level, column, row);
    return tile === null ? -1 : tile.revision;
  }

  put(pane, level, column, row, revision, texture, width, height) {
    const key = TileCache.keyOf(pane, level, column, row);
    const old = this._tiles.get(key);
    if (old !== undefined && old.texture !== texture) {
      this._release(old.texture);
    }
    this._tiles.set(key, {
      pane, level, column, row, revision, texture, width, height, used: ++this._clock,
    });
  }

  // The tiles [column, row] of a view answered as of pane revision
  // `revision`: those held are current for it (unchanged since they came).
  markCurrent(pane, level, tiles, revision) {
    for (const [column, row] of tiles) {
      const tile = this.get(pane, level, column, row);
      if (tile !== null && tile.revision < revision) {
        tile.revision = revision;
      }
    }
  }

  // Whether every tile [column, row] is held current for `revision`.
  allCurrent(pane, level, tiles, revision) {
    return tiles.every(([column, row]) => this.heldRevision(pane, level, column, row) >= revision);
  }

  touch(tile) {
    tile.used = ++this._clock;
  }

  // The held tiles of a pane at a level, within [c0, c1] x [r0, r1].
  *within(pane, level, c0, r0, c1, r1) {
    for (let row = r0; row <= r1; row++) {
      for (let column = c0; column <= c1; column++) {
        const tile = this.get(pane, level, column, row);
        if (tile !== null) {
          yield tile;
        }
      }
    }
  }

  dropPane(pane) {
    for (const [key, tile] of this._tiles) {
      if (tile.pane === pane) {
        this._release(tile.texture);
        this._tiles.delete(key);
      }
    }
  }

  // Lets the least recently used go until `keep` are left.
  trim(keep = kTilesKept) {
    if (this._tiles.size <= keep) {
      return;
    }
    const byAge = [...this._tiles.entries()].sort((a, b) => a[1].used - b[1].used);
    for (let i = 0; i < byAge.length - keep; i++) {
      this._release(byAge[i][1].texture);
      this._tiles.delete(byAge[i][0]);
    }
  }
}

// The tiles a page holds, by (pane, level, column, row), each with the pane
// revision it is current for and its texture. A pane whose view changed
// (another view, another size) lets its tiles go at once; beyond those drawn,
// a bounded number stay, the least recently drawn going first. While the
// level a pane needs is not all held, the coarser levels held are drawn
// under it, as the window draws the finest level made until the finer comes.
import { boxAtLevel, boxEmpty } from "./levels.js";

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

  // The held tiles to draw for a pane in the order to draw them, given what
  // it needs (levels.js's visibleTiles: {level, box, tiles}): the needed
  // level's alone when all are held, else the coarser levels' first (from
  // the coarsest of `levelCount`), then those of the needed level held. A
  // finer level than the one needed is never drawn: a mean view's finer
  // cells would be picked one out of many. Those drawn count as used.
  drawList(pane, need, levelCount, tileSide) {
    const all = need.tiles.every(([c, r]) => this.get(pane, need.level, c, r) !== null);
    const drawn = [];
    for (let level = all ? need.level : levelCount - 1; level >= need.level; level--) {
      const box = boxAtLevel(need.box, level);
      if (boxEmpty(box)) {
        continue;
      }
      const c1 = Math.trunc((box.x1 - 1) / tileSide);
      const r1 = Math.trunc((box.y1 - 1) / tileSide);
      for (const tile of this.within(pane, level, Math.trunc(box.x0 / tileSide),
                                     Math.trunc(box.y0 / tileSide), c1, r1)) {
        this.touch(tile);
        drawn.push(tile);
      }
    }
    return drawn;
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

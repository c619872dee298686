// The page's ready mark (<html data-state>): "ready" when every tile both
// panes show is drawn, at the level the view needs and current for the
// pane's revision, and nothing the page asked for is still to come (the
// first state, a command's state, a view's tiles, a readout, the address).

// Whether the tiles a pane needs are all held and current. `need` is
// levels.js's visibleTiles: {level, tiles}.
export function paneDrawnCurrent(cache, pane, need, paneRevision) {
  return cache.allCurrent(pane, need.level, need.tiles, paneRevision);
}

// The pane revision the tiles a pane needs are all held as of (the oldest
// of theirs: a live frame is whole once every tile is of it or newer), or
// null while one of them is missing.
export function paneDrawnRevision(cache, pane, need) {
  let oldest = null;
  for (const [column, row] of need.tiles) {
    const held = cache.heldRevision(pane, need.level, column, row);
    if (held < 0) {
      return null;
    }
    oldest = oldest === null ? held : Math.min(oldest, held);
  }
  return oldest;
}

// `page`: {stateSeen, commandsWaiting, readoutsWaiting, viewsWaiting,
// fragmentWaiting, panesCurrent, mapsKnown, drawn}
export function pageReady(page) {
  return page.stateSeen && !page.commandsWaiting && page.readoutsWaiting === 0 &&
         page.viewsWaiting === 0 && !page.fragmentWaiting && page.panesCurrent &&
         page.mapsKnown && page.drawn;
}

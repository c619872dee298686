// What the page has drawn, counted so that a benchmark (or a test) can read
// it from outside (window.fieldExplorerPage.stats): the frames drawn, and for
// each pane the newest pane revision drawn whole (every tile it needs held
// as of that revision or a newer one), when (performance.now()) and how
// many such revisions were shown.
export class DrawStats {
  constructor(now = () => performance.now()) {
    this._now = now;
    this.frames = 0;
    this.panes = [0, 1].map(() => ({ revision: -1, at: null, shown: 0 }));
  }

  // One frame drawn; `drawnRevisions[i]` is the revision pane i was drawn
  // whole as of (ready.js's paneDrawnRevision), or null where some of its
  // tiles are still to come.
  drawn(drawnRevisions) {
    this.frames++;
    const at = this._now();
    drawnRevisions.forEach((revision, i) => {
      const pane = this.panes[i];
      if (revision !== null && revision > pane.revision) {
        pane.revision = revision;
        pane.at = at;
        pane.shown++;
      }
    });
  }
}

// The page: one session of fieldexplorer --serve in a browser. It joins the
// socket, the panel, the camera and the panes' tiles: a state from the
// session fills the panel and says each pane's view, map, levels and
// revision; the page asks for the tiles its panes show at the level the zoom
// needs, draws what it holds (a coarser level while a finer one comes), and
// keeps the address fragment and the ready mark up to date.
import { AddressWriter } from "./address.js";
import { centreCell, cameraAt, isReset, pannedBy, resetCamera, zoomedByDrag, zoomedByWheel }
    from "./camera.js";
import { decodeMapTable } from "./colormaps.js";
import { Connection } from "./connection.js";
import { offerDownload } from "./downloads.js";
import { DrawStats } from "./draw_stats.js";
import { composeFragment, parseFragment } from "./fragment.js";
import { frequencyUnder } from "./frequency.js";
import { listen } from "./input.js";
import { cellUnderPixel, kPanelWidth, paneAt, paneRect, rectContains } from "./layout.js";
import { visibleTiles } from "./levels.js";
import { MessageLog } from "./messages.js";
import { PaneRequests } from "./pane_requests.js";
import { Panel } from "./panel.js";
import { ProfilePlot } from "./profile_plot.js";
import * as protocol from "./protocol.js";
import { pageReady, paneDrawnCurrent, paneDrawnRevision } from "./ready.js";
import { Readouts } from "./readouts.js";
import { Renderer } from "./renderer.js";
import { SpectrogramAxes } from "./spectrogram_axes.js";
import { kTilesKept, TileCache } from "./tile_cache.js";

class Page {
  constructor() {
    this.canvas = document.getElementById("panes");
    this.status = document.getElementById("status");
    this.renderer = new Renderer(this.canvas);
    this.axes = new SpectrogramAxes(document.getElementById("axes"));
    this.cache = new TileCache((texture) => this.renderer.releaseTexture(texture));
    this.log = new MessageLog();
    this.tables = new Map();
    this.state = null;
    this.camera = resetCamera();
    const address = parseFragment(location.hash);
    this.pendingPage = address.page;  // applied when the first state gives the field's size
    this.panes = [0, 1].map((i) => new PaneRequests(i, this.cache));
    this.pointer = null;  // {x, y} page pixels over the canvas
    this.readouts = new Readouts((request) => this.send(request));
    this.address = new AddressWriter(
        location.hash.replace(/^#/, ""),
        (text) => history.replaceState(null, "", `${location.pathname}${location.search}#${text}`),
        () => this.changed());
    this.drawScheduled = false;
    this.drawnSinceChange = false;
    this.stats = new DrawStats();
    this.stopped = false;

    this.panel = new Panel({
      set: (state) => this.send(protocol.setState(state)),
      key: (character) => this.send(protocol.key(character)),
      frame: (k) => this.send(protocol.frame(k)),
      save: () => this.send(protocol.save()),
      quit: () => this.quit(),
    });
    this.panel.shown = !address.page.panelHidden;
    this.profile = new ProfilePlot({
      plot: document.getElementById("profile"),
      caption: document.getElementById("profile-caption"),
      mark: document.getElementById("profile-mark"),
      fit: document.getElementById("profile-fit"),
      compensated: document.getElementById("compensate"),
      exponent: document.getElementById("compensate-n"),
      noFit: document.getElementById("no-fit"),
    }, (state) => this.send(protocol.setState(state)));
    this._layoutPanel();
    window.addEventListener("resize", () => {
      this._layoutPanel();
      this.profile.resize();
      this.changed();
    });
    listen(this.canvas, this._inputs());

    // beside the page's base: /token/TOKEN/socket when the page was opened
    // with ?token=, so that it needs no cookie (one in another site's frame gets none)
    const url = new URL("socket", document.baseURI);
    url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
    this.connection = new Connection(url.href, {
      open: () => this.send(protocol.hello(address.session)),
      state: (state) => this.takeState(state),
      tile: (tile) => this.takeTile(tile),
      file: (file) => this.takeFile(file),
      viewed: (viewed) => this.takeViewed(viewed),
      readout: (answer) => this.takeReadout(answer),
      message: (text) => this.say(` ${String(text).trim()}`),
      stopped: () => this.takeStopped(),
      closed: (reason) => this.takeClosed(reason),
      fault: (text) => this.say(` Page: ${text}`),
    });
    this.changed();
  }

  get size() {
    return { width: Math.max(1, window.innerWidth), height: Math.max(1, window.innerHeight) };
  }

  rect(pane) {
    const { width, height } = this.size;
    return paneRect(width, height, this.panel.shown, pane);
  }

  get field() {
    return { width: this.state.width, height: this.state.height };
  }

  // The panel's strip is the window's: 360 pixels, at most half the page.
  _layoutPanel() {
    const strip = Math.min(kPanelWidth, Math.trunc(this.size.width / 2));
    this.panel.element.style.width = `${strip}px`;
  }

  send(message) {
    const sent = this.connection.send(message);
    this.changed();
    return sent;
  }

  say(line) {
    this.log.add(line);
    this.panel.showMessages(this.log.lines);
    this.changed();
  }

  quit() {
    this.send(protocol.quit());
  }

  // Something changed: busy until a frame drawn after it finds all in place.
  changed() {
    this.drawnSinceChange = false;
    document.documentElement.dataset.state = "busy";
    if (!this.drawScheduled) {
      this.drawScheduled = true;
      requestAnimationFrame(() => this.draw());
    }
  }

  takeState(state) {
    if (!state || !Array.isArray(state.panes) || state.panes.length !== 2) {
      this.say(" Page: a state without its two panes");
      return;
    }
    const first = this.state === null;
    this.state = state;
    if (state.mapTables && typeof state.mapTables === "object") {
      for (const [name, base64] of Object.entries(state.mapTables)) {
        try {
          const rgba = decodeMapTable(base64);
          this.tables.set(name, rgba);
          this.renderer.setTable(name, rgba);
        } catch (error) {
          this.say(` Page: colour map ${name}: ${error.message}`);
        }
      }
      this.panel.setTables(this.tables);
    }
    state.panes.forEach((pane, i) => this.panes[i].takeState(pane));
    if (first) {
      const page = this.pendingPage;
      if (page.zoom !== null && page.x !== null && page.y !== null) {
        this.camera = cameraAt(page.zoom, page.x, page.y, this.rect(0), state.width, state.height);
      }
    }
    // a new revision's tiles asked for now, before the panel and the plot
    // take their time, not a frame later when drawn
    this._askTiles();
    this.panel.showState(state);
    if (this.log.takeState(state) || first) {
      this.panel.showMessages(this.log.lines);
    }
    this.profile.show(state.profile, state.fit, state.cells);
    this._markProfile();
    this.askReadout();
    this.writeFragmentSoon();
    this.changed();
  }

  takeTile(tile) {
    if (this.state === null || !this.panes[tile.pane].accepts(tile)) {
      return;  // of a view the pane no longer shows
    }
    const texture = this.renderer.tileTexture(tile.width, tile.height, tile.cells);
    this.cache.put(tile.pane, tile.level, tile.column, tile.row, tile.revision, texture,
                   tile.width, tile.height);
    this.changed();
  }

  takeViewed(viewed) {
    if (this.panes[viewed.pane]?.takeViewed(viewed)) {
      this.changed();
    }
  }

  // the session says what it sent among its messages
  takeFile(file) {
    offerDownload(file.name, file.bytes);
    this.changed();
  }

  takeReadout(answer) {
    const over = this.pointer === null ? -1 : this._paneUnderPointer();
    this.panel.showReadout(over === answer.pane ? answer.text : "");
    this.readouts.answered();
    this.changed();
  }

  takeStopped() {
    this.stopped = true;
    this.status.hidden = false;
    this.status.textContent = "The session has stopped";
  }

  takeClosed(reason) {
    this.status.hidden = false;
    this.status.textContent = this.stopped ? "The session has stopped"
                                           : `The connection to the session closed: ${reason}`;
    this.changed();
  }

  _paneUnderPointer() {
    const { width, height } = this.size;
    return paneAt(width, height, this.panel.shown, this.pointer.x, this.pointer.y);
  }

  // The cell under the pointer in its pane, or null.
  _pointerCell() {
    if (this.state === null || this.pointer === null) {
      return null;
    }
    const pane = this._paneUnderPointer();
    if (pane < 0) {
      return null;
    }
    const cell = cellUnderPixel(this.rect(pane), this.state.width, this.state.height, this.camera,
                                this.pointer.x, this.pointer.y);
    return { pane, x: cell.x, y: cell.y };
  }

  askReadout() {
    const cell = this._pointerCell();
    if (cell === null) {
      this.panel.showReadout("");
      return;
    }
    this.readouts.ask(protocol.readout(cell.pane, cell.x, cell.y));
  }

  _markProfile() {
    const cell = this._pointerCell();
    const overSpectrum = cell !== null && cell.pane === 1 && this.state.panes[1].view !== "spectrogram";
    this.profile.mark(overSpectrum ? frequencyUnder(cell.x, cell.y, this.state.width, this.state.height,
                                                    this.state.cells)
                                   : null);
  }

  // The address: the session's canonical part, then the page's.
  _fragmentText() {
    const page = { zoom: null, x: null, y: null, panelHidden: !this.panel.shown };
    if (!isReset(this.camera)) {
      const centre = centreCell(this.camera, this.rect(0), this.state.width, this.state.height);
      Object.assign(page, { zoom: this.camera.zoom, x: centre.x, y: centre.y });
    }
    return composeFragment(this.state.fragment ?? "", page);
  }

  writeFragmentSoon() {
    if (this.state !== null) {
      this.address.changed(() => this._fragmentText());
    }
  }

  cameraChanged() {
    this.writeFragmentSoon();
    this.askReadout();
    this._markProfile();
    this.changed();
  }

  _inputs() {
    return {
      key: (action) => {
        if (action.local === "reset") {
          this.camera = resetCamera();
          this.say(" Pan and zoom reset");
          this.cameraChanged();
        } else if (action.local === "panel") {
          this.panel.shown = !this.panel.shown;
          this.say(this.panel.shown ? " Panel shown" : " Panel hidden");
          if (this.panel.shown) {
            this.profile.resize();
          }
          this.cameraChanged();
        } else if (action.send === "save") {
          this.send(protocol.save());
        } else if (action.send === "quit") {
          this.quit();
        } else {
          this.send(protocol.key(action.key));
        }
      },
      paneAt: (x, y) => {
        const { width, height } = this.size;
        return paneAt(width, height, this.panel.shown, x, y);
      },
      pan: (dx, dy) => {
        this.camera = pannedBy(this.camera, dx, dy);
        this.cameraChanged();
      },
      zoomDrag: (dy) => {
        this.camera = zoomedByDrag(this.camera, dy);
        this.cameraChanged();
      },
      zoomWheel: (pixels) => {
        this.camera = zoomedByWheel(this.camera, pixels);
        this.cameraChanged();
      },
      paint: (x, y) => {
        if (this.state === null || !rectContains(this.rect(0), x, y)) {
          return;
        }
        const cell = cellUnderPixel(this.rect(0), this.state.width, this.state.height, this.camera, x, y);
        this.send(protocol.paint(cell.x, cell.y));
      },
      maskStroke: (x0, y0, x1, y1, pass) => {
        const spectrum = this.rect(1);
        if (this.state === null || this.state.panes[1].view === "spectrogram" ||
            !rectContains(spectrum, x0, y0)) {
          return;
        }
        // the end is measured in the spectrum pane even where the pointer left it
        const { width, height } = this.state;
        const from = cellUnderPixel(spectrum, width, height, this.camera, x0, y0);
        const to = cellUnderPixel(spectrum, width, height, this.camera, x1, y1);
        this.send(protocol.mask(Math.floor(from.x), Math.floor(from.y), Math.floor(to.x),
                                Math.floor(to.y), pass));
      },
      pointer: (x, y) => {
        this.pointer = { x, y };
        this.askReadout();
        this._markProfile();
      },
      pointerGone: () => {
        if (this.pointer !== null) {
          this.pointer = null;
          this.askReadout();
          this._markProfile();
        }
      },
    };
  }

  // The tiles a pane needs now.
  _need(i) {
    const pane = this.state.panes[i];
    return visibleTiles(this.rect(i), this.camera, this.field, pane.levels, pane.pooling,
                        pane.tileSide, window.devicePixelRatio || 1);
  }

  _askTiles() {
    for (const i of [0, 1]) {
      this.panes[i].ask(this._need(i), this.state.panes[i].revision, (message) => this.send(message));
    }
  }

  draw() {
    this.drawScheduled = false;
    const { width, height } = this.size;
    this.renderer.begin(width, height, window.devicePixelRatio || 1);
    if (this.state === null) {
      this._mark(false);
      return;
    }
    let current = true;
    let drawnTiles = 0;
    const revisions = [];
    for (const i of [0, 1]) {
      const pane = this.state.panes[i];
      const need = this._need(i);
      const tiles = this.cache.drawList(i, need, pane.levels.length, pane.tileSide);
      drawnTiles += tiles.length;
      this.renderer.drawPane({ rect: this.rect(i), camera: this.camera, field: this.field,
                               view: pane.levels[0], map: pane.map }, tiles, pane.tileSide);
      this.panes[i].ask(need, pane.revision, (message) => this.send(message));
      revisions.push(paneDrawnRevision(this.cache, i, need));
      current = current && paneDrawnCurrent(this.cache, i, need, pane.revision);
    }
    this.stats.drawn(revisions);
    this.axes.draw(width, height, window.devicePixelRatio || 1, this.state.spectrogramAxes,
                   this.rect(1), this.camera, this.state.width, this.state.height);
    this.cache.trim(drawnTiles + kTilesKept);
    this.drawnSinceChange = true;
    this._mark(current);
  }

  _mark(panesCurrent) {
    const state = this.state;
    const ready = state !== null && pageReady({
      stateSeen: true,
      commandsWaiting: this.connection.commandsWaiting,
      readoutsWaiting: this.readouts.waiting ? 1 : 0,
      viewsWaiting: this.panes.filter((p) => p.waiting !== null).length,
      fragmentWaiting: this.address.waiting,
      panesCurrent,
      mapsKnown: state.panes.every((p) => this.renderer.hasTable(p.map)),
      drawn: this.drawnSinceChange,
    });
    document.documentElement.dataset.state = ready && this.connection.open ? "ready" : "busy";
  }
}

try {
  window.fieldExplorerPage = new Page();
} catch (error) {
  const status = document.getElementById("status");
  status.hidden = false;
  status.textContent = error.message;
  document.documentElement.dataset.state = "busy";
}

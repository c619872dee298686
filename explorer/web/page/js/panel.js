// The panel on the left, every control of the window's (explorer_panel.cpp)
// in its order: the file and what was read, the live stream, a stack's frame
// with its time slider, playback and rate; the views and colour map, a colour
// bar per pane with its range; the brushes; the mask and filter; the
// analysis and the radial profile; the readout under the pointer; reload,
// save, quit; the messages; the keys. A control's change is sent to the
// session (a `set`, a key, a frame); what the controls show comes back in
// the next state.
import { cssColour } from "./colormaps.js";
import {
  analysisOf, analysisSetting, defaultFilter, filterFromFragment, kindSetting, shapeSetting,
} from "./filter_settings.js";
import { formatG } from "./format.js";
import { sessionValue } from "./fragment.js";
import { bindScaleControls, showScale, showTicks } from "./scale.js";
import { LogSlider, holdWhileDragged, settingText, showValue } from "./sliders.js";

const byId = (id) => document.getElementById(id);

// commands: {set(state), key(character), frame(k), save(), quit()}
export class Panel {
  constructor(commands) {
    this.commands = commands;
    this.element = byId("panel");
    this.filter = defaultFilter();
    this.analysis = analysisOf("none");
    this.state = null;
    this.tables = new Map();  // map name -> RGBA
    this.fps = new LogSlider(byId("fps"), 0.1, 1000);
    this.brush = new LogSlider(byId("brush"), 0.5, 200);
    this.period = new LogSlider(byId("period"), 1, 4);
    this.periodLong = new LogSlider(byId("period-long"), 1, 4);
    for (const input of document.querySelectorAll("#panel input[type=range]")) {
      holdWhileDragged(input);
    }
    this._bind();
  }

  get shown() {
    return !this.element.hidden;
  }

  set shown(on) {
    this.element.hidden = !on;
  }

  _bind() {
    const { commands } = this;
    const on = (id, event, action) => byId(id).addEventListener(event, action);
    on("space-view", "change", (e) => commands.set({ space: e.target.value }));
    on("spectrum-view", "change", (e) => commands.set({ spectrum: e.target.value }));
    on("colour-map", "change", (e) => commands.set({ colormap: e.target.value }));
    bindScaleControls(commands);
    on("frame-slider", "input", (e) => {
      const k = Number(e.target.value);
      byId("frame-value").value = String(k);
      if (this.state && k !== this.state.frame) {
        commands.frame(k);
      }
    });
    on("play", "click", () => commands.key(" "));
    on("step-back", "click", () => commands.key("<"));
    on("step-on", "click", () => commands.key(">"));
    on("fps", "input", () => (byId("fps-value").value = formatG(this.fps.value, 3)));
    on("fps", "change", () => commands.set({ fps: settingText(this.fps.value) }));
    on("brush", "input", () => (byId("brush-value").value = formatG(this.brush.value, 3)));
    on("brush", "change", () => commands.set({ brush: settingText(this.brush.value) }));
    on("paint", "input", (e) => (byId("paint-value").value = Number(e.target.value).toFixed(2)));
    on("paint", "change", (e) => commands.set({ paint: settingText(Number(e.target.value)) }));
    on("mask-smaller", "click", () => commands.key("{"));
    on("mask-larger", "click", () => commands.key("}"));
    on("mask-soft", "change", (e) => {
      if (this.state && e.target.checked !== Boolean(this.state.maskBrush?.soft)) {
        commands.key("b");
      }
    });
    on("mask-clear", "click", () => commands.key("x"));
    on("mask-load", "click", () => commands.key("l"));
    on("filter-kind", "change", (e) => {
      commands.set(kindSetting({ ...this.filter, kind: e.target.value }));
    });
    on("filter-shape", "change", (e) => {
      commands.set(shapeSetting({ ...this.filter, shape: e.target.value }));
    });
    on("filter-order", "input", (e) => (byId("order-value").value = e.target.value));
    on("filter-order", "change", (e) => {
      commands.set(shapeSetting({ ...this.filter, shape: "butterworth", order: Number(e.target.value) }));
    });
    on("period", "input", () => (byId("period-value").value = formatG(this.period.value, 3)));
    on("period", "change", () => {
      const p = Number(settingText(this.period.value));
      if (this.filter.kind === "band") {
        // the band's shorter period stays below its longer one
        if (p < this.filter.bandLong) {
          commands.set(kindSetting({ ...this.filter, bandShort: p }));
        } else {
          this._showFilter();
        }
      } else {
        commands.set(kindSetting({ ...this.filter, period: p }));
      }
    });
    on("period-long", "input",
       () => (byId("long-value").value = formatG(this.periodLong.value, 3)));
    on("period-long", "change", () => {
      const p = Number(settingText(this.periodLong.value));
      if (p > this.filter.bandShort) {
        commands.set(kindSetting({ ...this.filter, bandLong: p }));
      } else {
        this._showFilter();
      }
    });
    on("analysis", "change", (e) => {
      commands.set(analysisSetting(e.target.value, null, this.analysis));
    });
    on("window-parameter", "input", (e) => (byId("parameter-value").value = e.target.value));
    on("window-parameter", "change", (e) => {
      commands.set(analysisSetting(this.analysis.kind, Number(e.target.value), this.analysis));
    });
    on("reload", "click", () => commands.key("r"));
    on("save", "click", () => commands.save());
    on("quit", "click", () => commands.quit());
  }

  // The colour maps of a state (name -> RGBA table), for the bars and the
  // colour map's choices.
  setTables(tables) {
    this.tables = tables;
    const select = byId("colour-map");
    const names = [...tables.keys()];
    const have = [...select.options].slice(1).map((o) => o.value);
    if (names.join() !== have.join()) {
      while (select.options.length > 1) {
        select.remove(1);
      }
      for (const name of names) {
        select.add(new Option(name, name));
      }
    }
  }

  showState(state) {
    this.state = state;
    const fragment = state.fragment ?? "";
    byId("file-name").textContent = state.file ?? "";
    byId("file-size").textContent = `${state.width} x ${state.height}`;
    byId("file-read").textContent = state.read ?? "";
    const live = byId("live");
    live.hidden = !state.live;
    live.textContent = state.live ?? "";

    const frames = state.frames ?? 1;
    byId("stack").hidden = frames <= 1;
    byId("spectrogram-option").hidden = frames <= 1;
    byId("spectrogram-option").disabled = frames <= 1;
    byId("frame-text").textContent = `frame ${state.frame} of ${frames}`;
    const slider = byId("frame-slider");
    slider.max = String(Math.max(0, frames - 1));
    showValue(slider, state.frame ?? 0);
    byId("frame-value").value = String(state.frame ?? 0);
    byId("play").textContent = state.playing ? "pause (space)" : "play (space)";
    if (Number.isFinite(state.fps)) {
      this.fps.show(state.fps);
      byId("fps-value").value = formatG(state.fps, 3);
    }

    showValue(byId("space-view"), state.panes[0].view);
    showValue(byId("spectrum-view"), state.panes[1].view);
    const map = sessionValue(fragment, "colormap");
    showValue(byId("colour-map"), map === null || map === "own" ? "own" : map);
    showScale(fragment);
    this._showBar(0, "space");
    this._showBar(1, "spectrum");

    if (Number.isFinite(state.brush)) {
      this.brush.show(state.brush);
      byId("brush-value").value = formatG(state.brush, 3);
    }
    if (Number.isFinite(state.paint)) {
      showValue(byId("paint"), state.paint);
      byId("paint-value").value = state.paint.toFixed(2);
    }
    const maskBrush = state.maskBrush ?? {};
    byId("mask-radius").value = Number.isFinite(maskBrush.radius) ? formatG(maskBrush.radius, 3) : "";
    byId("mask-soft").checked = Boolean(maskBrush.soft);
    byId("mask-file").value = state.maskFile ?? "";

    this.filter = filterFromFragment(fragment, this.filter);
    const longest = 4 * Math.max(state.width, state.height);
    this.period.setRange(1, longest);
    this.periodLong.setRange(1, longest);
    this._showFilter();
    byId("filter-text").textContent = state.filter ?? "";

    this.analysis = analysisOf(state.analysis);
    this._showAnalysis();
  }

  _showBar(index, label) {
    const pane = this.state.panes[index];
    const bar = byId(`bar-${index}`);
    bar.querySelector(".bar-title").textContent = `${label}: ${pane.view} (${pane.map})`;
    const rgba = this.tables.get(pane.map);
    const canvas = bar.querySelector("canvas");
    if (rgba && canvas.dataset.map !== pane.map) {
      const context = canvas.getContext("2d");
      const image = context.createImageData(256, 1);
      image.data.set(rgba.subarray(0, 256 * 4));
      context.putImageData(image, 0, 0);
      canvas.dataset.map = pane.map;
      canvas.title = `${pane.map}; missing cells ${cssColour(rgba, 256)}`;
    }
    const range = pane.range ?? {};
    bar.querySelector(".low").textContent = Number.isFinite(range.low) ? formatG(range.low) : "";
    bar.querySelector(".unit").textContent = range.unit ?? "";
    bar.querySelector(".high").textContent = Number.isFinite(range.high) ? formatG(range.high) : "";
    showTicks(bar, pane.ticks);
  }

  _showFilter() {
    const f = this.filter;
    showValue(byId("filter-kind"), f.kind);
    showValue(byId("filter-shape"), f.shape);
    byId("order-control").hidden = f.shape !== "butterworth";
    showValue(byId("filter-order"), f.order);
    byId("order-value").value = String(f.order);
    byId("period-control").hidden = f.kind === "none";
    byId("long-control").hidden = f.kind !== "band";
    byId("period-label").textContent = f.kind === "band" ? "P1 pixels (- =)" : "period pixels (- =)";
    const shortPeriod = f.kind === "band" ? f.bandShort : f.period;
    this.period.show(shortPeriod);
    byId("period-value").value = formatG(shortPeriod, 3);
    this.periodLong.show(f.bandLong);
    byId("long-value").value = formatG(f.bandLong, 3);
  }

  _showAnalysis() {
    const a = this.analysis;
    showValue(byId("analysis"), a.kind);
    const withParameter = a.kind === "tukey" || a.kind === "kaiser";
    byId("parameter-control").hidden = !withParameter;
    if (withParameter) {
      const input = byId("window-parameter");
      const tukey = a.kind === "tukey";
      byId("parameter-label").textContent = tukey ? "A" : "B";
      input.max = tukey ? "1" : "100";
      input.step = tukey ? "0.01" : "1";
      if (a.parameter !== null) {
        showValue(input, a.parameter);
        byId("parameter-value").value = formatG(a.parameter, 3);
      }
    }
  }

  showReadout(text) {
    byId("readout").textContent = text ? text : "-";
  }

  showMessages(lines) {
    const list = byId("messages");
    list.replaceChildren(...lines.map((line) => {
      const item = document.createElement("li");
      item.textContent = line;
      return item;
    }));
    list.scrollTop = list.scrollHeight;
  }
}

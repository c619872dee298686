// The radial power profile in the panel, drawn with uPlot on log-log axes:
// mean power (or the compensated power, power * radius^n) up against the
// frequency radius in cycles per pixel across, bin 0 left out (radius 0 has
// no place on a log axis), the period in pixels along the top at nice
// values, and a red line at the frequency under the pointer over the
// spectrum pane with its bin's power and anisotropy below, as
// explorer_profile_plot.cpp shows them; in cycles per unit and units under
// cells of a size (the state's `cells`). A drag across the plot asks the
// session for a power law fit over the periods it spans (the `fit`
// setting), drawn over its range; its slope shows below, with the
// compensation's checkbox and n.
import uPlot from "../vendor/uPlot.esm.js";
import { formatG } from "./format.js";
import { fitSetting, fittedValue, isDecade, logTicks, profilePoints } from "./profile_axes.js";

const kLine = "#fac83c";
const kFit = "#50c8ff";
const kRange = "rgba(80, 200, 255, 0.16)";
const kText = "#c8c8c8";
const kGrid = "#34343a";

const kSuperscripts = "⁰¹²³⁴⁵⁶⁷⁸⁹";

// "10³", "10⁻²" of a power of ten
function powerOfTen(v) {
  const e = Math.round(Math.log10(v));
  const digits = String(Math.abs(e)).split("").map((d) => kSuperscripts[Number(d)]).join("");
  return `10${e < 0 ? "⁻" : ""}${digits}`;
}

export class ProfilePlot {
  // elements: {plot, caption, mark, fit, compensated, exponent, noFit};
  // set(state): sends a `set` to the session.
  constructor(elements, set) {
    this.element = elements.plot;
    this.caption = elements.caption;
    this.markText = elements.mark;
    this.fitText = elements.fit;
    this.compensatedBox = elements.compensated;
    this.exponentInput = elements.exponent;
    this.set = set;
    this.bins = [];
    this.fit = null;  // the state's fit object
    this.radii = [0.001, 0.5];  // the x axis's ends
    this.marked = null;  // {radius, bin}
    this.cells = null;  // {dx, dy, unit} of cells of a size
    this.plot = null;
    this.compensatedBox.addEventListener("change", () => this._sendCompensation());
    this.exponentInput.addEventListener("change", () => {
      if (this.compensatedBox.checked) {
        this._sendCompensation();
      }
    });
    elements.noFit.addEventListener("click", () => this.set({ fit: "none" }));
    this.element.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      this.set({ fit: "none" });
    });
  }

  _sendCompensation() {
    const n = Number(this.exponentInput.value);
    if (!this.compensatedBox.checked) {
      this.set({ compensate: "off" });
    } else if (Number.isFinite(n) && this.exponentInput.value.trim() !== "") {
      this.set({ compensate: formatG(n, 6) });
    }
  }

  _make(width) {
    const axis = { stroke: kText, grid: { stroke: kGrid, width: 1 }, ticks: { stroke: kGrid } };
    const room = (u, pixels) => Math.max(1, Math.floor(pixels / 12));
    const options = {
      width,
      height: 150,
      legend: { show: false },
      // no cross-hair, only the drag that picks a range of radii
      cursor: { x: false, y: false, points: { show: false },
                drag: { x: true, y: false, setScale: false } },
      scales: {
        x: { time: false, distr: 3, log: 10, range: () => this.radii },
        y: { distr: 3, log: 10 },
      },
      series: [{}, { stroke: kLine, width: 1, points: { show: false }, spanGaps: false }],
      axes: [
        {
          ...axis,
          scale: "x",
          side: 2,
          size: 30,
          splits: (u, index, low, high) => logTicks(low, high, room(u, u.bbox.width / uPlot.pxRatio)),
          values: (u, splits) => splits.map((r) => (isDecade(r) ? formatG(r) : "")),
        },
        {
          ...axis,
          scale: "y",
          side: 3,
          size: 44,
          // the decades only: the powers of ten between them crowd a small plot
          splits: (u, index, low, high) =>
              logTicks(low, high, Math.max(1, Math.floor(u.bbox.height / uPlot.pxRatio / 16)))
                  .filter((v) => isDecade(v)),
          values: (u, splits) => splits.map((v) => powerOfTen(v)),
        },
        {
          ...axis,
          scale: "x",
          side: 0,
          size: 22,
          grid: { show: false },
          label: "",
          // periods at nice values, placed at their radii
          splits: (u, index, low, high) =>
              logTicks(1 / high, 1 / low, room(u, u.bbox.width / uPlot.pxRatio)).map((p) => 1 / p),
          values: (u, splits) => splits.map((r) => formatG(1 / r)),
        },
      ],
      hooks: {
        draw: [(u) => this._drawFit(u), (u) => this._drawMark(u)],
        setSelect: [(u) => this._takeSelect(u)],
      },
    };
    this.plot = new uPlot(options, [[], []], this.element);
  }

  _width() {
    return Math.max(120, Math.floor(this.element.clientWidth || 340));
  }

  // A state's profile: [[bin, radius, period, meanPower, cells, anisotropyDb], ...],
  // its fit object, and its cells {dx, dy, unit} when they have a size.
  show(profile, fit, cells = null) {
    this.bins = Array.isArray(profile) ? profile : [];
    this.cells = cells && cells.dx > 0 && cells.dy > 0 ? cells : null;
    const unit = this.cells ? this.cells.unit || "unit" : null;
    this.fit = fit !== undefined && fit !== null ? fit : null;
    const [radii, values] = profilePoints(this.bins, this.fit);
    this.radii = radii.length > 1 ? [radii[0], radii[radii.length - 1]]
        : radii.length === 1 ? [radii[0] / 2, radii[0] * 2] : [0.001, 0.5];
    if (this.plot === null) {
      this._make(this._width());
    }
    this.plot.setData([radii, values]);
    const compensated = this.fit !== null && this.fit.compensated === true;
    this.caption.textContent = radii.length === 0 ? ""
        : `radius ${formatG(this.radii[0], 3)} .. ${formatG(this.radii[1], 3)} cycles/${unit || "pixel"}, ` +
          `${compensated ? "power * radius^n" : "power"} on a log scale; period in ` +
          `${unit || "pixels"} along the top`;
    this.fitText.textContent = this.fit !== null && this.fit.fitting
        ? `fit: ${this.fit.text}` : "drag across the plot to fit a power law";
    if (this.fit !== null) {
      this.compensatedBox.checked = compensated;
      if (document.activeElement !== this.exponentInput) {
        this.exponentInput.value = formatG(Number(this.fit.exponent), 4);
      }
    }
    this._showMarkText();
  }

  // The panel's width changed (shown again).
  resize() {
    if (this.plot !== null) {
      this.plot.setSize({ width: this._width(), height: 150 });
    }
  }

  _takeSelect(u) {
    const { left, width } = u.select;
    if (width >= 3) {
      this.set({ fit: fitSetting(u.posToVal(left, "x"), u.posToVal(left + width, "x")) });
    }
    if (width > 0) {
      u.setSelect({ left: 0, width: 0, top: 0, height: 0 }, false);
    }
  }

  // The fit's range shaded, and the fitted law as a line over it.
  _drawFit(u) {
    if (this.fit === null || !this.fit.fitting) {
      return;
    }
    const { top, height, left, width } = u.bbox;
    const r0 = Math.max(1 / this.fit.long, this.radii[0]);
    const r1 = Math.min(1 / this.fit.short, this.radii[1]);
    const x0 = u.valToPos(r0, "x", true);
    const x1 = u.valToPos(r1, "x", true);
    const context = u.ctx;
    context.save();
    context.beginPath();
    context.rect(left, top, width, height);
    context.clip();
    context.fillStyle = kRange;
    context.fillRect(Math.min(x0, x1), top, Math.abs(x1 - x0), height);
    const v0 = fittedValue(this.fit, r0);
    const v1 = fittedValue(this.fit, r1);
    if (v0 !== null && v1 !== null && v0 > 0 && v1 > 0) {
      context.strokeStyle = kFit;
      context.lineWidth = 2 * uPlot.pxRatio;
      context.beginPath();
      context.moveTo(x0, u.valToPos(v0, "y", true));
      context.lineTo(x1, u.valToPos(v1, "y", true));
      context.stroke();
    }
    context.restore();
  }

  // {radius, bin} under the pointer, or null.
  mark(frequency) {
    const same = frequency === null ? this.marked === null
        : this.marked !== null && this.marked.bin === frequency.bin &&
          this.marked.radius === frequency.radius;
    if (same) {
      return;
    }
    this.marked = frequency;
    if (this.plot !== null) {
      this.plot.redraw(false, false);
    }
    this._showMarkText();
  }

  _showMarkText() {
    const bin = this.marked === null ? undefined : this.bins.find((b) => b[0] === this.marked.bin);
    if (bin === undefined) {
      this.markText.textContent = "";
      return;
    }
    const anisotropy = bin[5];
    this.markText.textContent = `bin ${bin[0]}: power ${formatG(bin[3])}, anisotropy ` +
        (Number.isFinite(anisotropy) ? `${anisotropy.toFixed(2)} dB` : "-");
  }

  _drawMark(u) {
    if (this.marked === null || this.bins.length === 0) {
      return;
    }
    const x = u.valToPos(this.marked.radius, "x", true);
    const { top, height, left, width } = u.bbox;
    if (x < left || x > left + width) {
      return;
    }
    const context = u.ctx;
    context.save();
    context.strokeStyle = "#ff3c3c";
    context.lineWidth = 1.5 * uPlot.pxRatio;
    context.beginPath();
    context.moveTo(x, top);
    context.lineTo(x, top + height);
    context.stroke();
    context.restore();
  }
}

// The radial power profile in the panel, drawn with uPlot: mean power (log
// scale) against the frequency radius in cycles per pixel, the period in
// pixels along the top as the window marks it (2, 4, 8, 16, 64), and a red
// line at the frequency under the pointer over the spectrum pane with its
// bin's power and anisotropy below, as explorer_profile_plot.cpp shows them;
// in cycles per unit and units under cells of a size (the state's `cells`).
import uPlot from "../vendor/uPlot.esm.js";
import { formatG } from "./format.js";

const kPeriods = [2, 4, 8, 16, 64];
const kLine = "#fac83c";
const kText = "#c8c8c8";
const kGrid = "#34343a";

// The powers of ten from low to high, every one or every few so that their
// labels have room over `pixels`.
function decades(low, high, pixels) {
  if (!(low > 0) || !(high > 0)) {
    return [];
  }
  const first = Math.ceil(Math.log10(low) - 1e-9);
  const last = Math.floor(Math.log10(high) + 1e-9);
  const room = Math.max(1, Math.floor(pixels / 16));
  const stride = Math.max(1, Math.ceil((last - first + 1) / room));
  const out = [];
  for (let e = last; e >= first; e -= stride) {
    out.unshift(10 ** e);
  }
  return out;
}

const kSuperscripts = "⁰¹²³⁴⁵⁶⁷⁸⁹";

// "10³", "10⁻²" of a power of ten
function powerOfTen(v) {
  const e = Math.round(Math.log10(v));
  const digits = String(Math.abs(e)).split("").map((d) => kSuperscripts[Number(d)]).join("");
  return `10${e < 0 ? "⁻" : ""}${digits}`;
}

export class ProfilePlot {
  constructor(element, caption, markText) {
    this.element = element;
    this.caption = caption;
    this.markText = markText;
    this.bins = [];
    this.largestRadius = 0.5;
    this.marked = null;  // {radius, bin}
    this.cells = null;  // {dx, dy, unit} of cells of a size
    this.plot = null;
  }

  _make(width) {
    const axis = { stroke: kText, grid: { stroke: kGrid, width: 1 }, ticks: { stroke: kGrid } };
    const options = {
      width,
      height: 150,
      legend: { show: false },
      cursor: { show: false },
      scales: {
        x: { time: false, range: () => [0, this.largestRadius] },
        y: { distr: 3, log: 10 },
      },
      series: [{}, { stroke: kLine, width: 1, points: { show: false } }],
      axes: [
        { ...axis, scale: "x", side: 2, size: 30 },
        {
          ...axis,
          scale: "y",
          side: 3,
          size: 44,
          // the decades only: the powers of ten between them crowd a small plot
          splits: (u, index, low, high) => decades(low, high, u.bbox.height / uPlot.pxRatio),
          filter: (u, splits) => splits,
          values: (u, splits) => splits.map((v) => powerOfTen(v)),
        },
        {
          ...axis,
          scale: "x",
          side: 0,
          size: 22,
          grid: { show: false },
          label: "",
          splits: (u, index, low, high) =>
              kPeriods.map((p) => 1 / (p * this._periodStep())).filter((r) => r >= low && r <= high),
          values: (u, splits) => splits.map((r) => formatG(1 / r)),
        },
      ],
      hooks: { draw: [(u) => this._drawMark(u)] },
    };
    this.plot = new uPlot(options, [[], []], this.element);
  }

  _width() {
    return Math.max(120, Math.floor(this.element.clientWidth || 340));
  }

  // The period ticks step in cells, or in the larger side of a cell.
  _periodStep() {
    return this.cells ? Math.max(this.cells.dx, this.cells.dy) : 1;
  }

  // A state's profile: [[bin, radius, period, meanPower, cells, anisotropyDb], ...],
  // and its cells {dx, dy, unit} when they have a size.
  show(profile, cells = null) {
    this.bins = Array.isArray(profile) ? profile : [];
    this.cells = cells && cells.dx > 0 && cells.dy > 0 ? cells : null;
    const unit = this.cells ? this.cells.unit || "unit" : null;
    const radii = [];
    const powers = [];
    let largest = 0;
    for (const [, radius, , power] of this.bins) {
      radii.push(radius);
      powers.push(power > 0 ? power : null);
      largest = Math.max(largest, radius);
    }
    this.largestRadius = largest > 0 ? largest : 0.5;
    if (this.plot === null) {
      this._make(this._width());
    }
    this.plot.setData([radii, powers]);
    this.caption.textContent = this.bins.length === 0 ? ""
        : `radius 0 .. ${formatG(this.largestRadius, 3)} cycles/${unit || "pixel"}, ` +
          `power on a log scale; period in ${unit || "pixels"} along the top`;
    this._showMarkText();
  }

  // The panel's width changed (shown again).
  resize() {
    if (this.plot !== null) {
      this.plot.setSize({ width: this._width(), height: 150 });
    }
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

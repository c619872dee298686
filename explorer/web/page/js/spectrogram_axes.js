// The spectrogram's axes over the spectrum pane, on a 2-D canvas above the
// panes' (it takes no events): the state's "spectrogramAxes" ticks, frames
// along the image's bottom edge and radii along its left, placed through
// the camera as the panes' cells are, outside the image where the pane has
// room and just inside its edge where it has not, labels that would crowd
// their neighbours left out; as the window's spectrogram_overlay.cpp draws
// them. Nothing is drawn under any other view.
import { pixelOfCell } from "./layout.js";

const kTick = "#ffffff";
const kLabel = "#ebebeb";
const kShade = "rgba(0, 0, 0, 0.6)";
const kFont = "12px sans-serif";
const kLine = 14;

export class SpectrogramAxes {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
  }

  // axes: the state's spectrogramAxes (or null); rect: the spectrum pane in
  // page pixels; xRes, yRes: the field's size.
  draw(pageWidth, pageHeight, devicePixels, axes, rect, camera, xRes, yRes) {
    const width = Math.max(1, Math.round(pageWidth * devicePixels));
    const height = Math.max(1, Math.round(pageHeight * devicePixels));
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, width, height);
    if (axes === null || axes === undefined) {
      return;
    }
    c.setTransform(devicePixels, 0, 0, devicePixels, 0, 0);
    c.save();
    c.beginPath();
    c.rect(rect.x, rect.y, rect.width, rect.height);
    c.clip();
    c.font = kFont;
    c.textBaseline = "top";
    const corner = pixelOfCell(rect, xRes, yRes, camera, 0, 0);
    const far = pixelOfCell(rect, xRes, yRes, camera, xRes, yRes);
    const label = (x, y, text) => {
      const w = c.measureText(text).width;
      c.fillStyle = kShade;
      c.fillRect(x - 1, y, w + 2, kLine);
      c.fillStyle = kLabel;
      c.fillText(text, x, y + 1);
      return w;
    };
    // whole pixels: a line of 1 between two is two grey ones
    const tick = (x0, y0, x1, y1) => {
      c.strokeStyle = kTick;
      c.lineWidth = 1;
      c.beginPath();
      c.moveTo(x0, y0);
      c.lineTo(x1, y1);
      c.stroke();
    };
    const bottom = Math.floor(Math.min(corner.y, rect.y + rect.height));
    const roomBelow = corner.y + kLine + 6 <= rect.y + rect.height;
    const labelY = roomBelow ? bottom + 5 : bottom - 5 - kLine;
    let lastRight = -Infinity;
    for (const [at, text] of axes.across) {
      const x = Math.floor(pixelOfCell(rect, xRes, yRes, camera, at, 0).x) + 0.5;
      tick(x, bottom, x, roomBelow ? bottom + 5 : bottom - 5);
      if (x + 2 > lastRight + 4) {
        lastRight = x + 2 + label(x + 2, labelY, text);
      }
    }
    const labelWidth = c.measureText("0.000").width + 8;
    const roomLeft = corner.x - labelWidth >= rect.x;
    const left = Math.floor(Math.max(corner.x, rect.x));
    let lastTop = Infinity;
    for (const [at, text] of axes.up) {
      const y = Math.floor(pixelOfCell(rect, xRes, yRes, camera, 0, at).y) + 0.5;
      const end = roomLeft ? left - 5 : left + 5;
      tick(left, y, end, y);
      if (y < lastTop - 2) {
        const w = c.measureText(text).width;
        label(roomLeft ? end - 2 - w : end + 2, y - kLine, text);
        lastTop = y - kLine;
      }
    }
    const across = `${axes.acrossTitle} ->`;
    const right = Math.min(far.x, rect.x + rect.width);
    const acrossWidth = c.measureText(across).width;
    label(right - acrossWidth - 4,
          roomBelow && labelY + 2 * kLine <= rect.y + rect.height ? labelY + kLine
              : roomBelow ? bottom - kLine - 2 : labelY - kLine,
          across);
    const top = Math.max(far.y, rect.y);
    label(top - kLine - 2 >= rect.y ? (roomLeft ? left - labelWidth : left + 2) : left + labelWidth + 4,
          top - kLine - 2 >= rect.y ? top - kLine - 2 : top + 2, `${axes.upTitle} ^`);
    c.restore();
  }
}

// The frequency under the pointer over the spectrum pane, as the window's
// profile plot marks it (spectral/FREQUENCY.h, RADIAL_PROFILE.h): shifted
// cell x of a row of n holds DFT element (x + n/2) mod n, element k stands
// for the signed frequency k up to n/2 and k - n above; the radius is in
// cycles per pixel, the bin floor(radius * max(w, h) + 0.5). With cells of
// dx x dy (the state's `cells`) the radius is in cycles per unit,
// |(u / (w dx), v / (h dy))|, the bin floor(radius * max(w dx, h dy) + 0.5),
// by the library's operations (VOLUME_FREQUENCY.h).

export function elementOfShiftedCell(cell, n) {
  return (cell + Math.trunc(n / 2)) % n;
}

export function signedFrequency(k, n) {
  return k <= Math.trunc(n / 2) ? k : k - n;
}

export function frequencyRadius(u, v, w, h) {
  return Math.sqrt((u / w) ** 2 + (v / h) ** 2);
}

export function profileBinOf(u, v, w, h) {
  return Math.floor(frequencyRadius(u, v, w, h) * Math.max(w, h) + 0.5);
}

// {radius, bin} of (u, v) under cells {dx, dy}.
export function physicalRing(u, v, w, h, cells) {
  const fx = u / (w * cells.dx);
  const fy = v / (h * cells.dy);
  const radius = Math.sqrt(fx * fx + fy * fy);
  return { radius, bin: Math.floor(radius * Math.max(w * cells.dx, h * cells.dy) + 0.5) };
}

// {u, v, radius, bin} of continuous cell (x, y) of a w x h spectrum, of
// cells {dx, dy} when given; null off it.
export function frequencyUnder(x, y, w, h, cells = null) {
  const cx = Math.floor(x);
  const cy = Math.floor(y);
  if (cx < 0 || cy < 0 || cx >= w || cy >= h) {
    return null;
  }
  const u = signedFrequency(elementOfShiftedCell(cx, w), w);
  const v = signedFrequency(elementOfShiftedCell(cy, h), h);
  if (cells) {
    return { u, v, ...physicalRing(u, v, w, h, cells) };
  }
  return { u, v, radius: frequencyRadius(u, v, w, h), bin: profileBinOf(u, v, w, h) };
}

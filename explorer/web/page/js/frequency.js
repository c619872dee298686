// The frequency under the pointer over the spectrum pane, as the window's
// profile plot marks it (spectral/FREQUENCY.h, RADIAL_PROFILE.h): shifted
// cell x of a row of n holds DFT element (x + n/2) mod n, element k stands
// for the signed frequency k up to n/2 and k - n above; the radius is in
// cycles per pixel, the bin floor(radius * max(w, h) + 0.5).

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

// {u, v, radius, bin} of continuous cell (x, y) of a w x h spectrum; null
// off it.
export function frequencyUnder(x, y, w, h) {
  const cx = Math.floor(x);
  const cy = Math.floor(y);
  if (cx < 0 || cy < 0 || cx >= w || cy >= h) {
    return null;
  }
  const u = signedFrequency(elementOfShiftedCell(cx, w), w);
  const v = signedFrequency(elementOfShiftedCell(cy, h), h);
  return { u, v, radius: frequencyRadius(u, v, w, h), bin: profileBinOf(u, v, w, h) };
}

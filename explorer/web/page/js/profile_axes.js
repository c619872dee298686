// The numbers of the page's profile plot, apart from any drawing: the ticks
// of its log axes (as the window's PLOT_TICKS.cpp puts them: powers of ten,
// with 2 and 5 times them when few decades are shown, every few decades
// when many are), the points it shows of a state's profile (bin 0 left out,
// the power or the compensated power times radius^n, null where not above
// 0), the fitted law's value at a radius, and a dragged range of radii as
// the `fit` setting's periods.
import { formatG } from "./format.js";

export function logTicks(low, high, room) {
  const ticks = [];
  if (!(low > 0) || !(high >= low) || !Number.isFinite(high) || room < 1) {
    return ticks;
  }
  const first = Math.floor(Math.log10(low) + 1e-9);
  const last = Math.ceil(Math.log10(high) - 1e-9);
  const decades = last - first + 1;
  const subdivide = 3 * decades <= room;
  const stride = subdivide ? 1 : Math.max(1, Math.ceil(decades / room));
  for (let e = first; e <= last; e++) {
    if (((e % stride) + stride) % stride !== 0) {
      continue;
    }
    for (const m of subdivide ? [1, 2, 5] : [1]) {
      // m * 10^e written out, so that 0.1 is 0.1 and not 0.30000000000000004 / 3
      const value = Number(`${m}e${e}`);
      if (value >= low * (1 - 1e-12) && value <= high * (1 + 1e-12)) {
        ticks.push(value);
      }
    }
  }
  return ticks;
}

// A power of ten (1, 10, 0.01, ...) and not 2 or 5 times one.
export function isDecade(value) {
  const e = Math.floor(Math.log10(value) + 1e-9);
  return Math.abs(value / 10 ** e - 1) < 1e-6;
}

// [radii, values] of the bins past 0 of radius above 0; a value is null
// where it is not a finite number above 0. fit: the state's fit object (its
// compensated and exponent), or absent.
export function profilePoints(profile, fit) {
  const compensated = fit !== undefined && fit !== null && fit.compensated === true;
  const n = compensated ? Number(fit.exponent) : 0;
  const radii = [];
  const values = [];
  for (const [bin, radius, , power] of Array.isArray(profile) ? profile : []) {
    if (bin === 0 || !(radius > 0) || !Number.isFinite(radius)) {
      continue;
    }
    const value = compensated ? power * radius ** n : power;
    radii.push(radius);
    values.push(Number.isFinite(value) && value > 0 ? value : null);
  }
  return [radii, values];
}

// The fitted law at a radius as the plot shows it: 10^intercept r^slope,
// times r^n when compensated; null without a fit.
export function fittedValue(fit, radius) {
  if (fit === undefined || fit === null || !Number.isFinite(fit.slope)) {
    return null;
  }
  const slope = fit.slope + (fit.compensated ? Number(fit.exponent) : 0);
  return 10 ** fit.intercept * radius ** slope;
}

// The `fit` setting of a range of radii dragged across the plot: its
// periods to 3 significant digits (a drag is no finer), shortest first.
export function fitSetting(radius0, radius1) {
  const periods = [1 / radius0, 1 / radius1].map((p) => Number(formatG(p, 3)));
  periods.sort((a, b) => a - b);
  return `${formatG(periods[0], 6)}:${formatG(periods[1], 6)}`;
}

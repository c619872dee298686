// The filter and analysis as the panel's controls hold them, read from a
// state (the canonical fragment carries the filter, `analysis` names the
// analysis), and the `set` each control's change sends. The periods of the
// kinds not shown are kept, as the window's filter keeps them.
import { sessionValue } from "./fragment.js";
import { settingText } from "./sliders.js";

// FREQUENCY_FILTER's defaults
export function defaultFilter() {
  return { kind: "none", shape: "gaussian", order: 2, period: 8, bandShort: 4, bandLong: 16 };
}

const positive = (text) => {
  const value = Number(text);
  return text !== null && text !== "" && Number.isFinite(value) && value > 0 ? value : null;
};

// The filter a session's fragment says, over the one held before.
export function filterFromFragment(fragment, before = defaultFilter()) {
  const filter = { ...before, kind: "none" };
  const low = positive(sessionValue(fragment, "lowpass"));
  const high = positive(sessionValue(fragment, "highpass"));
  const band = sessionValue(fragment, "bandpass");
  if (low !== null) {
    filter.kind = "low";
    filter.period = low;
  } else if (high !== null) {
    filter.kind = "high";
    filter.period = high;
  } else if (band !== null) {
    const parts = band.split(":");
    const [p1, p2] = parts.map((t) => positive(t));
    if (parts.length === 2 && p1 !== null && p2 !== null && p1 < p2) {
      filter.kind = "band";
      filter.bandShort = p1;
      filter.bandLong = p2;
    }
  }
  const shape = sessionValue(fragment, "shape");
  if (shape !== null) {
    const [name, order] = shape.split(":");
    if (name === "ideal" || name === "gaussian" || name === "butterworth") {
      filter.shape = name;
    }
    if (name === "butterworth" && Number.isInteger(Number(order)) && Number(order) >= 1) {
      filter.order = Number(order);
    }
  }
  return filter;
}

// The `set` that gives the session filter `f`'s kind with its periods.
export function kindSetting(f) {
  switch (f.kind) {
    case "low":
      return { lowpass: settingText(f.period) };
    case "high":
      return { highpass: settingText(f.period) };
    case "band":
      return { bandpass: `${settingText(f.bandShort)}:${settingText(f.bandLong)}` };
    default:
      return { nofilter: "on" };
  }
}

export function shapeSetting(f) {
  return { shape: f.shape === "butterworth" ? `butterworth:${f.order}` : f.shape };
}

// {kind: none|hann|blackman|tukey|kaiser|periodic-smooth, parameter} of a
// state's `analysis` ("tukey:0.5" and the like).
export function analysisOf(name) {
  const [kind, parameter] = String(name ?? "none").split(":");
  const known = ["none", "hann", "blackman", "tukey", "kaiser", "periodic-smooth"];
  return {
    kind: known.includes(kind) ? kind : "none",
    parameter: parameter === undefined ? null : Number(parameter),
  };
}

// The `set` of an analysis picked in the panel, from the one shown.
export function analysisSetting(kind, parameter, shown) {
  if (kind === "periodic-smooth") {
    return { "periodic-smooth": "on" };
  }
  if (kind === "none") {
    return shown.kind === "periodic-smooth" ? { "periodic-smooth": "off" } : { window: "none" };
  }
  if ((kind === "tukey" || kind === "kaiser") && parameter !== null) {
    return { window: `${kind}:${settingText(parameter)}` };
  }
  return { window: kind };
}

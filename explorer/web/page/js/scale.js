// The space views' display scale in the panel: the scale and limits
// selects and the percent field (as the window's panel has them), sent to
// the session as a `set` of the command line's names and values; and the
// marks of a scaled pane's colour bar. The session applies the scale to
// the values it sends (the tiles of a scaled view are its scaled values),
// so the page only shows what it is told.
import { sessionValue } from "./fragment.js";

const byId = (id) => document.getElementById(id);

// The limits' select entry and percent of a limits text ("own", "99.5%", ...).
export function limitsEntry(text) {
  if (text === null || text === "own") {
    return { entry: "own", percent: null };
  }
  if (text.endsWith("%")) {
    return { entry: "percent", percent: text.slice(0, -1) };
  }
  if (text === "minmax" || text === "zscale") {
    return { entry: text, percent: null };
  }
  return { entry: "given", percent: null };
}

// The limits a choice of the select and the percent field stand for (null:
// nothing to send, as "given" limits come from the fragment alone).
export function limitsSetting(entry, percentText) {
  if (entry === "percent") {
    return percentText === "" ? null : `${percentText}%`;
  }
  return entry === "given" ? null : entry;
}

// commands: {set(settings)}
export function bindScaleControls(commands) {
  byId("space-scale").addEventListener("change", (e) => commands.set({ scale: e.target.value }));
  const sendLimits = () => {
    const limits = limitsSetting(byId("space-limits").value, byId("limits-percent").value.trim());
    byId("percent-control").hidden = byId("space-limits").value !== "percent";
    if (limits !== null) {
      commands.set({ limits });
    }
  };
  byId("space-limits").addEventListener("change", sendLimits);
  byId("limits-percent").addEventListener("change", sendLimits);
}

// The controls as the session's fragment says.
export function showScale(fragment) {
  const scale = sessionValue(fragment, "scale");
  byId("space-scale").value = scale ?? "linear";
  const limits = sessionValue(fragment, "limits");
  const { entry, percent } = limitsEntry(limits);
  const select = byId("space-limits");
  byId("given-limits").hidden = entry !== "given";
  byId("given-limits").textContent = entry === "given" ? limits : "";
  if (document.activeElement !== select) {
    select.value = entry;
  }
  byId("percent-control").hidden = select.value !== "percent";
  if (percent !== null && document.activeElement !== byId("limits-percent")) {
    byId("limits-percent").value = percent;
  }
}

// The marks of a pane's colour bar: [value, position, label] each.
export function showTicks(bar, ticks) {
  const holder = bar.querySelector(".bar-ticks");
  holder.replaceChildren();
  holder.hidden = !ticks || ticks.length === 0;
  for (const [, position, label] of ticks ?? []) {
    const mark = document.createElement("span");
    // the mark's line at its place, its label after it (before it near the end)
    mark.className = position > 0.8 ? "tick end" : "tick";
    mark.style.left = `${(100 * position).toFixed(3)}%`;
    mark.textContent = label;
    holder.append(mark);
  }
}

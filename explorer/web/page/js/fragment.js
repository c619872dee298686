// The address fragment that carries a page's state, so that a view is a
// link: the session's part (space, spectrum, colormap, the filter, the
// analysis, the frame: names and values as the protocol's `set` takes them,
// the server's canonical text) and the page's own part (zoom, x and y: the
// cell at the panes' centre, panel=hidden).

const kPageNames = new Set(["zoom", "x", "y", "panel"]);

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

// A finite number, or null.
function numberOf(text) {
  if (text === null || !/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text)) {
    return null;
  }
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

// {session: the session's pairs as written, page: {zoom, x, y, panelHidden}}
// (zoom, x, y null when absent or not numbers; a zoom must be above 0).
export function parseFragment(hash) {
  const text = hash.startsWith("#") ? hash.slice(1) : hash;
  const session = [];
  const page = { zoom: null, x: null, y: null, panelHidden: false };
  for (const pair of text.split("&")) {
    if (pair === "") {
      continue;
    }
    const at = pair.indexOf("=");
    const name = decoded(at < 0 ? pair : pair.slice(0, at));
    const value = at < 0 ? "" : decoded(pair.slice(at + 1));
    if (name === null || !kPageNames.has(name)) {
      session.push(pair);
      continue;
    }
    if (name === "panel") {
      page.panelHidden = value === "hidden";
    } else {
      page[name] = numberOf(value);
    }
  }
  if (page.zoom !== null && !(page.zoom > 0)) {
    page.zoom = null;
  }
  return { session: session.join("&"), page };
}

// Enough digits that the cell at the centre comes back within a thousandth
// of a pixel at the largest zoom of a big field.
function numberText(value) {
  return String(Number(value.toPrecision(10)));
}

// The fragment (without "#") of the session's part and the page's: zoom, x
// and y are left out when zoom is null (the camera as reset).
export function composeFragment(session, page) {
  const pairs = session ? [session] : [];
  if (page.zoom !== null && page.zoom !== undefined) {
    pairs.push(`zoom=${numberText(page.zoom)}`, `x=${numberText(page.x)}`,
               `y=${numberText(page.y)}`);
  }
  if (page.panelHidden) {
    pairs.push("panel=hidden");
  }
  return pairs.join("&");
}

// The value of one name of the session's part, decoded; null when absent.
export function sessionValue(session, name) {
  for (const pair of session.split("&")) {
    const at = pair.indexOf("=");
    if (decoded(at < 0 ? pair : pair.slice(0, at)) === name) {
      return at < 0 ? "" : decoded(pair.slice(at + 1));
    }
  }
  return null;
}

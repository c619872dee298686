// The keys and the mouse over the panes, as the window takes them
// (explorer_window.cpp): a key of the window's goes to the session, `0`
// (pan and zoom reset) and `h` (the panel) stay in the page, `w` saves and
// `q` quits; a left drag pans, a right drag zooms (down zooms in), the wheel
// zooms; shift + left drag paints the picture over the space pane or stops
// frequencies over the spectrum pane, ctrl with it passes them again.

// The window's keys that run a session command (SESSION_KEYS.cpp).
export const kSessionKeys = new Set("?sfciIv[],.{}bxlpto-=_+a()m r<>".split(""));

// What a key typed does: {local: "reset"|"panel"} or {send: "key"|"save"|"quit",
// key} or null for a key the window has no use for.
export function keyAction(character) {
  if (character === "0") {
    return { local: "reset" };
  }
  if (character === "h") {
    return { local: "panel" };
  }
  if (character === "w") {
    return { send: "save" };
  }
  if (character === "q") {
    return { send: "quit" };
  }
  return kSessionKeys.has(character) ? { send: "key", key: character } : null;
}

// The wheel's turn in pixels, whatever unit the browser gives it in.
export function wheelPixels(event) {
  return event.deltaMode === 1 ? event.deltaY * 40
       : event.deltaMode === 2 ? event.deltaY * 800 : event.deltaY;
}

const DRAG = { NONE: 0, PAN: 1, ZOOM: 2, PAINT: 3, STROKE: 4 };

// app: {key(action), paneAt(px, py), pan(dx, dy), zoomDrag(dy), zoomWheel(px),
// paint(px, py), maskStroke(px0, py0, px1, py1, pass), pointer(px, py),
// pointerGone()}
export function listen(canvas, app) {
  let drag = DRAG.NONE;
  let pass = false;
  let dragX = 0;
  let dragY = 0;
  const pixel = (event) => {
    const box = canvas.getBoundingClientRect();
    return [Math.floor(event.clientX - box.left), Math.floor(event.clientY - box.top)];
  };

  document.addEventListener("keydown", (event) => {
    const target = event.target;
    // typing into a panel's text field goes to the field only
    if (target instanceof HTMLInputElement && target.type === "text") {
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey || event.key.length !== 1) {
      return;
    }
    const action = keyAction(event.key);
    if (action !== null) {
      event.preventDefault();
      app.key(action);
    }
  });

  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  canvas.addEventListener("mousedown", (event) => {
    event.preventDefault();
    document.activeElement?.blur?.();
    const [x, y] = pixel(event);
    dragX = x;
    dragY = y;
    if (event.button === 0 && event.shiftKey) {
      if (app.paneAt(x, y) === 1) {
        drag = DRAG.STROKE;
        pass = event.ctrlKey;
        app.maskStroke(x, y, x, y, pass);
      } else {
        drag = DRAG.PAINT;
        app.paint(x, y);
      }
    } else if (event.button === 0) {
      drag = DRAG.PAN;
    } else if (event.button === 2) {
      drag = DRAG.ZOOM;
    }
    app.pointer(x, y);
  });

  // the drag goes on wherever the mouse goes, as a window's does
  window.addEventListener("mousemove", (event) => {
    const [x, y] = pixel(event);
    switch (drag) {
      case DRAG.PAINT:
        app.paint(x, y);
        break;
      case DRAG.STROKE:
        app.maskStroke(dragX, dragY, x, y, pass);
        break;
      case DRAG.PAN:
        app.pan(x - dragX, y - dragY);
        break;
      case DRAG.ZOOM:
        app.zoomDrag(y - dragY);
        break;
      default:
        if (event.target !== canvas) {
          app.pointerGone();
          return;
        }
    }
    dragX = x;
    dragY = y;
    app.pointer(x, y);
  });
  window.addEventListener("mouseup", () => {
    drag = DRAG.NONE;
  });
  canvas.addEventListener("mouseleave", () => {
    if (drag === DRAG.NONE) {
      app.pointerGone();
    }
  });
  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    app.zoomWheel(wheelPixels(event));
    const [x, y] = pixel(event);
    app.pointer(x, y);
  }, { passive: false });
}

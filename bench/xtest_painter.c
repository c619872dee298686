/* bench_xtest_painter TITLE [WIDTH HEIGHT]: paints in a window the way a
 * person does, through real X events (XTest), for as long as it runs. It
 * waits for the top-level window named TITLE, resizes it to WIDTH x HEIGHT
 * when asked, then holds shift and button 1 and moves the pointer over the
 * window's left pane (the explorer's picture: the part right of its 330 pixel
 * panel, left half) back and forth, a pixel every RATE-th of a second
 * (FV_PAINT_RATE, default 1000: a fast mouse's report rate), stepping down a
 * line after each pass so that every move paints cells not yet painted. Ends
 * (releasing button and key) on SIGTERM or when the window is gone. Starts
 * 0.3 s after the window is mapped, once it has drawn. Prints
 * "painting" once the button is down. With FV_PAINT_PAN=1 it holds no shift:
 * the explorer pans its panes instead of painting. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stopping;

static void stop(int signal) {
  (void)signal;
  stopping = 1;
}

static int ignoreErrors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

/* The window named `title` under `root`, depth first; 0 when there is none. */
static Window findWindow(Display* display, Window root, const char* title) {
  char* name = NULL;
  if (XFetchName(display, root, &name) && name != NULL) {
    const int match = strcmp(name, title) == 0;
    XFree(name);
    if (match)
      return root;
  }
  Window parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && found == 0; i++)
      found = findWindow(display, children[i], title);
    if (children != NULL)
      XFree(children);
  }
  return found;
}

static void nap(long nanoseconds) {
  struct timespec t = {nanoseconds / 1000000000L, nanoseconds % 1000000000L};
  nanosleep(&t, NULL);
}

/* Position and size of the window on the screen; 0 when it is gone. */
static int geometry(Display* display, Window window, int* x, int* y, int* w, int* h) {
  XWindowAttributes attributes;
  Window child;
  if (!XGetWindowAttributes(display, window, &attributes))
    return 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, x, y, &child);
  *w = attributes.width;
  *h = attributes.height;
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: bench_xtest_painter TITLE [WIDTH HEIGHT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  int event, error, major, minor;
  if (display == NULL || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    fprintf(stderr, "bench_xtest_painter: no X display with XTest\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  signal(SIGTERM, stop);
  signal(SIGINT, stop);
  const char* rateText = getenv("FV_PAINT_RATE");
  const long rate = rateText != NULL && atol(rateText) > 0 ? atol(rateText) : 1000;
  const char* panText = getenv("FV_PAINT_PAN");
  const int pan = panText != NULL && strcmp(panText, "1") == 0;

  Window window = 0;
  for (int tries = 0; window == 0 && tries < 6000 && !stopping; tries++) {
    window = findWindow(display, DefaultRootWindow(display), argv[1]);
    if (window == 0)
      nap(10000000L);
  }
  if (window == 0) {
    fprintf(stderr, "bench_xtest_painter: no window named %s\n", argv[1]);
    return 1;
  }
  /* events sent before the window is mapped (and drawn once) would go to the
   * root window, the button's grab with them */
  XWindowAttributes attributes;
  for (int tries = 0;
       tries < 6000 && !stopping && XGetWindowAttributes(display, window, &attributes) &&
       attributes.map_state != IsViewable;
       tries++)
    nap(10000000L);
  nap(300000000L);
  int x, y, w, h;
  if (argc == 4) {
    const int wantW = atoi(argv[2]);
    const int wantH = atoi(argv[3]);
    XResizeWindow(display, window, (unsigned)wantW, (unsigned)wantH);
    XSync(display, False);
    for (int tries = 0;
         tries < 500 && geometry(display, window, &x, &y, &w, &h) && (w != wantW || h != wantH);
         tries++)
      nap(10000000L);
  }
  if (!geometry(display, window, &x, &y, &w, &h))
    return 1;
  /* the left pane: right of the panel, left half of the rest; its picture is
   * square and centred, so stay within the pane's shorter side */
  const int panel = w / 2 < 330 ? w / 2 : 330;
  const int paneW = (w - panel) / 2;
  /* the middle 60 %: the panel grows a scroll bar past its 330 pixels in a
   * short window */
  const int side = (paneW < h ? paneW : h) * 6 / 10;
  const int left = x + panel + (paneW - side) / 2;
  const int top = y + (h - side) / 2;

  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  XTestFakeMotionEvent(display, DefaultScreen(display), left, top, CurrentTime);
  if (!pan)
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  printf("painting\n");
  fflush(stdout);
  int px = 0, line = 0, step = 1;
  for (long moves = 0; !stopping; moves++) {
    px += step;
    if (px >= side || px <= 0) {
      step = -step;
      line = (line + 2) % side;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), left + px, top + line, CurrentTime);
    XFlush(display);
    /* a window that is gone ends the run */
    if (moves % 64 == 0 && !geometry(display, window, &x, &y, &w, &h))
      break;
    nap(1000000000L / rate);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  if (!pan)
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

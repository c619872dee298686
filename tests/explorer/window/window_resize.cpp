/*
 * Sends a resize request over a short-lived display connection, then polls the window's size
 * through the caller's driver until it matches or time runs out.
 */
#include "window_resize.h"

#include <X11/Xlib.h>

bool moveAndResizeWindow(const std::string& displayName, unsigned long window, int width,
                         int height) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr)
    return false;
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  // The call above only queues its request; this sends it and returns once the server has
  // processed it.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool placeWindow(harness::XDriver& x, const std::string& display, unsigned long window, int width,
                 int height, harness::Milliseconds timeout) {
  return moveAndResizeWindow(display, window, width, height) &&
         harness::waitUntil(
             [&] {
               int left, top, w, h;
               // Only the size decides: a window of the right size at another position passes too.
               return x.geometry(window, left, top, w, h) && w == width && h == height;
             },
             timeout);
}

#include "window_resize.h"

#include <X11/Xlib.h>

bool moveAndResizeWindow(const std::string& displayName, unsigned long window, int width,
                         int height) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr)
    return false;
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

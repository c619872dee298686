// Moving and resizing a top-level window from a test, as a window manager
// would, through a connection of its own (Xlib's names stay out of the
// tests, whose GoogleTest macros they clash with).
#ifndef WINDOW_RESIZE_H
#define WINDOW_RESIZE_H

#include <string>

#include "window_harness.h"

// Puts `window` at the screen's top-left corner with the given size; false
// when the display cannot be reached.
bool moveAndResizeWindow(const std::string& display, unsigned long window, int width, int height);

// The same, then waits up to `timeout` until the server has the window at
// that size (seen through `x`); false when it has not.
bool placeWindow(harness::XDriver& x, const std::string& display, unsigned long window, int width,
                 int height, harness::Milliseconds timeout);

#endif

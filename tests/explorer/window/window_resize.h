// Moving and resizing a top-level window from a test, as a window manager
// would, through a connection of its own (Xlib's names stay out of the
// tests, whose GoogleTest macros they clash with).
#ifndef WINDOW_RESIZE_H
#define WINDOW_RESIZE_H

#include <string>

// Puts `window` at the screen's top-left corner with the given size; false
// when the display cannot be reached.
bool moveAndResizeWindow(const std::string& display, unsigned long window, int width, int height);

#endif

/*
 * Holds the table of keys and mouse gestures with their descriptions, and hands it out either as
 * it is or as formatted text. It only describes the controls: a changed binding must be changed
 * here as well as where it is handled.
 */
#include "EXPLORER_KEYS.h"

#include <cstdio>

namespace {
const KEY_HELP kKeys[] = {
    {"?", "print these keys on the console"},
    {"f", "next spectrum view: magnitude, phase, real, imaginary"},
    {"c", "next colour map: each view's own, grey, viridis, twilight, diverging"},
    {"v", "print the readout under the pointer on the console"},
    {"[ ]", "brush radius smaller / larger"},
    {", .", "paint value down / up by 0.1"},
    {"0", "reset pan and zoom"},
    {"h", "show / hide the panel"},
    {"r", "read the file in again (painted cells are lost)"},
    {"w", "save both panes as shown and the picture as grey PNGs (new names)"},
    {"q", "quit"},
    {"left drag", "pan (both panes move together)"},
    {"right drag", "zoom (down zooms in, up zooms out), both panes together"},
    {"shift + left drag", "paint the picture with the brush (left pane)"},
};
const int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
}  // namespace

const KEY_HELP* keyTable(int& count) {
  // The caller gets a pointer into the static table, which stays valid for the whole run and must
  // not be freed.
  count = kKeyCount;
  return kKeys;
}

std::string keyHelpText() {
  std::string text;
  for (const KEY_HELP& key : kKeys) {
    char line[160];
    // The first column is 18 wide, enough for "shift + left drag" with its 17 characters. A line
    // past 159 characters would be cut and lose its line break.
    std::snprintf(line, sizeof(line), "  %-18s %s\n", key.key, key.does);
    text += line;
  }
  return text;
}

/*
 * Keeps the key help as pairs of constant strings and gives it out in two forms: keyTable lends
 * the rows and their count to a caller that lays them out itself, and keyHelpText joins them into
 * ready text. Nothing here acts on a key, so a row has to be changed together with the code that
 * carries out its action.
 */
#include "EXPLORER_KEYS.h"

#include <cstdio>

namespace {
const KEY_HELP kKeys[] = {
    {"?", "print these keys on the console"},
    {"s", "next space view: picture, filtered, difference, windowed, periodic, smooth"},
    {"f",
     "next spectrum view: magnitude, phase, real, imaginary, mask, weighted (and spectrogram "
     "for a stack)"},
    {"c", "next colour map: each view's own, grey, viridis, twilight, diverging"},
    {"i", "next space scale: linear, log, sqrt, asinh, histeq"},
    {"I", "next space limits: own, minmax, 99.5%, 99%, zscale"},
    {"v", "print the readout under the pointer on the console"},
    {"[ ]", "picture brush radius smaller / larger"},
    {", .", "paint value down / up by 0.1"},
    {"{ }", "mask brush radius smaller / larger"},
    {"b", "mask brush soft / hard"},
    {"x", "clear the mask (every weight 1)"},
    {"l", "load the mask PNG named in the panel (mask.png at first)"},
    {"p", "next filter: none, low pass, high pass, band pass"},
    {"t", "next filter shape: gaussian, ideal, butterworth"},
    {"o", "Butterworth order up (1 to 8, then 1 again)"},
    {"- =", "cutoff period smaller / larger (the band's shorter period)"},
    {"_ +", "the band's longer period smaller / larger"},
    {"a", "next analysis: none, hann, blackman, tukey, kaiser, periodic-smooth"},
    {"( )", "the window's parameter down / up: tukey's A by 0.1, kaiser's B by 1"},
    {"space", "play / pause the frames of a stack (looping, at the panel's frames a second)"},
    {"< >", "one frame back / on (painted cells stay with their frame)"},
    {"z",
     "a volume: next current slice (xy, xz, yz), which [ ] move; a click on a slice moves the "
     "other two through it"},
    {"m", "start / stop recording the window as a movie (new file each time)"},
    {"0", "reset pan and zoom"},
    {"h", "show / hide the panel"},
    {"r", "read the file in again (painted cells are lost; mask and filter stay)"},
    {"w",
     "save the panes as shown and their values (.npy), the picture, the filtered field, "
     "the weights and the profile (new names)"},
    {"q", "quit (a recording in progress is written first)"},
    {"left drag", "pan (both panes move together)"},
    {"right drag", "zoom (down zooms in, up zooms out), both panes together"},
    {"shift + left drag",
     "paint the picture with the brush (left pane); stop frequencies "
     "(weight 0) under the mask brush (right pane)"},
    {"shift + ctrl + left drag",
     "pass frequencies again (weight 1) under the mask brush "
     "(right pane)"},
    {"left drag across the profile plot",
     "fit a power law over the periods dragged; right click: no fit"},
};
// Derived from the array, so an added row is counted without further change.
const int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
}  // namespace

// The rows are static: the pointer stays valid for the whole run and the caller must not free it.
const KEY_HELP* keyTable(int& count) {
  count = kKeyCount;
  return kKeys;
}

std::string keyHelpText() {
  std::string text;
  for (const KEY_HELP& key : kKeys) {
    char line[256];
    // Keys are padded to 25 columns but not cut: the 33 characters of "left drag across the
    // profile plot" push their text to the right. A whole row has to stay under 256 characters, or
    // snprintf drops its end, the line break included.
    std::snprintf(line, sizeof(line), "  %-25s %s\n", key.key, key.does);
    text += line;
  }
  return text;
}

/*
 * Holds one constant table of views and answers questions about them by scanning it. The lookups
 * by value and by name, the joined name lists and the step to the next view share that table, so
 * its row order is also the order of the lists and of the stepping.
 */
#include "VIEW_NAMES.h"

namespace {
// The first row doubles as viewInfo's answer for a value that matches no row.
const VIEW_INFO kViews[] = {
    {VIEW::PICTURE, "picture", false, COLORMAP::GREY},
    {VIEW::FILTERED, "filtered", false, COLORMAP::GREY},
    {VIEW::DIFFERENCE, "difference", false, COLORMAP::DIVERGING},
    {VIEW::WINDOWED, "windowed", false, COLORMAP::DIVERGING},
    {VIEW::PERIODIC, "periodic", false, COLORMAP::GREY},
    {VIEW::SMOOTH, "smooth", false, COLORMAP::DIVERGING},
    {VIEW::MAGNITUDE, "magnitude", true, COLORMAP::VIRIDIS},
    {VIEW::PHASE, "phase", true, COLORMAP::TWILIGHT},
    {VIEW::REAL, "real", true, COLORMAP::DIVERGING},
    {VIEW::IMAGINARY, "imaginary", true, COLORMAP::DIVERGING},
    {VIEW::MASK, "mask", true, COLORMAP::GREY},
    {VIEW::WEIGHTED, "weighted", true, COLORMAP::VIRIDIS},
    {VIEW::SPECTROGRAM, "spectrogram", true, COLORMAP::VIRIDIS},
};
const int kViewCount = sizeof(kViews) / sizeof(kViews[0]);
}  // namespace

const VIEW_INFO* viewTable(int& count) {
  count = kViewCount;
  return kViews;
}

const VIEW_INFO& viewInfo(VIEW view) {
  for (const VIEW_INFO& info : kViews) {
    if (info.view == view) {
      return info;
    }
  }
  return kViews[0];
}

bool viewFromName(const std::string& name, VIEW& view) {
  for (const VIEW_INFO& info : kViews) {
    if (name == info.name) {
      // Written on a match alone: after a false return the caller's view is unchanged.
      view = info.view;
      return true;
    }
  }
  return false;
}

std::string viewNames() {
  std::string names;
  for (const VIEW_INFO& info : kViews) {
    names += (names.empty() ? "" : ", ") + std::string(info.name);
  }
  return names;
}

VIEW nextViewOnSide(VIEW view, bool spectrumSide) {
  int at = 0;
  while (at < kViewCount && kViews[at].view != view) {
    at++;
  }
  // The modulo wraps the search: from SMOOTH at index 5 on the space side, steps 1 to 7 pass
  // spectrum rows and step 8 reaches (5 + 8) % 13 = 0, PICTURE. The last step lands on the
  // starting row itself.
  for (int step = 1; step <= kViewCount; step++) {
    const VIEW_INFO& next = kViews[(at + step) % kViewCount];
    if (next.spectrumSide == spectrumSide) {
      return next.view;
    }
  }
  return view;
}

std::string viewNamesOfSide(bool spectrumSide) {
  std::string names;
  for (const VIEW_INFO& info : kViews) {
    if (info.spectrumSide == spectrumSide) {
      names += (names.empty() ? "" : ", ") + std::string(info.name);
    }
  }
  return names;
}

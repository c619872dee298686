/*
 * Maps each view to its pooling with a switch that has no default, so that compilers can warn when
 * a new VIEW is left out.
 */
#include "VIEW_POOLING.h"

POOLING poolingOfView(VIEW view) {
  switch (view) {
    case VIEW::MAGNITUDE:
    case VIEW::MASK:
    case VIEW::WEIGHTED:
    case VIEW::SPECTROGRAM:
      return POOLING::LARGEST;
    case VIEW::REAL:
    case VIEW::IMAGINARY:
      return POOLING::FARTHEST;
    case VIEW::PHASE:
    case VIEW::PICTURE:
    case VIEW::FILTERED:
    case VIEW::DIFFERENCE:
    case VIEW::WINDOWED:
    case VIEW::PERIODIC:
    case VIEW::SMOOTH:
      return POOLING::MEAN;
  }
  return POOLING::MEAN;
}

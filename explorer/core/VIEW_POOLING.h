// How each of the explorer's views is pooled when drawn zoomed out
// (VIEW_PYRAMID.h): a space view by the mean of the cells under a pixel (a
// fine pattern shows as its mean, no moire); a spectrum view by the largest
// value, so that an isolated peak stays visible at every zoom; the signed
// real and imaginary views by the value of largest magnitude (farthest from
// their zero at 0.5); the phase by the mean, which needs no other view.
#ifndef VIEW_POOLING_H
#define VIEW_POOLING_H

#include "VIEW_NAMES.h"
#include "VIEW_PYRAMID.h"

POOLING poolingOfView(VIEW view);

#endif

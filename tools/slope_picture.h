// softShapesOnASlope: a smooth picture that is not periodic, for showing the
// cross that a picture's edges put into its spectrum: soft discs (edges a
// couple of pixels wide) on a slope in both directions, so that the left and
// right edges, and the top and bottom ones, differ. Values from about 0.1 to
// 1.2, meant for a raw field file.
#ifndef SLOPE_PICTURE_H
#define SLOPE_PICTURE_H

#include "FIELD_2D.h"

FIELD_2D softShapesOnASlope(int w, int h);

#endif

// The bundled rabbit picture: a sitting rabbit seen from the side, built from
// signed-distance shapes, lit like soft clay and anti-aliased, on a plain
// background. drawBunny paints it into a field (row 0 is the bottom row).
#ifndef BUNNY_SCENE_H
#define BUNNY_SCENE_H

#include "FIELD_2D.h"

// The size the picture is designed for; drawBunny scales to any field size.
constexpr int bunnySize = 400;

// Overwrites every cell of `field` with the picture, grey values in [0, 1].
void drawBunny(FIELD_2D& field);

#endif

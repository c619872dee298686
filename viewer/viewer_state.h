// The viewer's state: every global the window, the commands and the start-up
// work share, declared here and defined once, in construction order, in
// viewer_state.cpp. The scalars are constant-initialised; the objects are
// built in the order field, fieldFFT, realField, imaginaryField, windowLabel,
// eyeCenter, movie, and destroyed in reverse at exit.
#ifndef VIEWER_STATE_H
#define VIEWER_STATE_H

#include <string>

#include "FIELD_2D.h"
#include "FIELD_2D_FFT.h"
#include "QUICKTIME_MOVIE.h"
#include "VEC3F.h"

// size the view assumes for the picture; set from the field only by `r`
extern int xRes;
extern int yRes;

// window size in pixels, fixed for the life of the process
extern int xScreenRes;
extern int yScreenRes;

// pointer and button at the last recorded mouse event
extern int xMouse;
extern int yMouse;
extern int mouseButton;
extern int mouseState;
extern int mouseModifiers;

// cell under the pointer at its last mapping; -1 until first mapped
extern int xField;
extern int yField;

// side of the shown square of the plane, in world units
extern float zoom;

// 0 spatial, 1 real part, 2 imaginary part
extern int drawingField;
extern bool normalizing;
extern bool drawingGrid;
extern bool drawingValues;
extern bool captureMovie;

extern FIELD_2D field;
extern FIELD_2D_FFT fieldFFT;
extern FIELD_2D realField;
extern FIELD_2D imaginaryField;
extern std::string windowLabel;
extern VEC3F eyeCenter;
extern QUICKTIME_MOVIE movie;

#endif

// Data windows on volumes: f_w(x, y, z) = (f - mean f) w_W(x) w_H(y) w_D(z),
// the separable product of DATA_WINDOW's weights along each axis (1 along
// an axis of one cell), in double: the volume whose transform a windowed
// shell profile reads.
#ifndef VOLUME_WINDOW_H
#define VOLUME_WINDOW_H

#include <vector>

#include "DATA_WINDOW.h"
#include "FIELD_3D.h"

// f_w into out (W * H * D doubles, laid out as FIELD_3D's cells); the mean
// is taken in double, the same for any number of threads.
void windowedVolume(const FIELD_3D& f, const DATA_WINDOW& window, std::vector<double>& out);

// f - mean f, as windowedVolume with every weight 1.
void centredVolume(const FIELD_3D& f, std::vector<double>& out);

#endif

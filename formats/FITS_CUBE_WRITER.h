// The FITS writer of a stack of frames: one primary image, a cube of
// BITPIX -32 with NAXIS1 the frames' width, NAXIS2 their height and NAXIS3
// their count, frame 0 first and each frame's row 0 first (the FITS
// orientation, as writeFits writes a field). The frames are asked for one at
// a time and written as they come, so a long stack is never held whole.
#ifndef FITS_CUBE_WRITER_H
#define FITS_CUBE_WRITER_H

#include <cstdio>
#include <string>

#include "FRAME_SOURCE.h"

bool writeFitsCube(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason);

#endif

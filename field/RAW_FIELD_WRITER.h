// Writing a field as the raw field file of FIELD_2D::write (two native ints,
// width and height, then the cells as native doubles, row 0 first) into an
// open file, handing a failure back instead of ending the process: the
// shape of OUTPUT_BATCH's writers (OUTPUT_FILES.h).
#ifndef RAW_FIELD_WRITER_H
#define RAW_FIELD_WRITER_H

#include <cstdio>
#include <string>

#include "FIELD_2D.h"

// False with a reason when the field is empty or the write fails.
bool writeRawField(FILE* file, const FIELD_2D& field, std::string& reason);

#endif

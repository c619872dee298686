// The NPY reader of readFieldFile (not yet written).
#ifndef NPY_FORMAT_H
#define NPY_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& npyFormat();

// Writes the field's values as float32 in the format's orientation.
bool writeNpy(FILE* file, const FIELD_2D& field, std::string& reason);
#endif

// A raw field file of FIELD_2D::write read back by a test, without the
// library's exit on failure: false when the file is missing or not (yet)
// whole, which a test waiting for a file another process writes can retry.
#ifndef TEST_SUPPORT_RAW_FIELD_FILE_H
#define TEST_SUPPORT_RAW_FIELD_FILE_H

#include <string>

#include "FIELD_2D.h"

bool readRawField(const std::string& fileName, FIELD_2D& field);

#endif

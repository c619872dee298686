/*
 * Reads a field through tryRead, dropping its message, and closes the file either way.
 */
#include "raw_field_file.h"

#include <cstdio>

bool readRawField(const std::string& fileName, FIELD_2D& field) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  std::string message;
  const bool ok = field.tryRead(file, message);
  std::fclose(file);
  return ok;
}

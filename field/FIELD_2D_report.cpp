// The failure report and byte mapping shared by the FIELD_2D file formats.
#include "FIELD_2D_report.h"

#include <cstdio>
#include <cstdlib>

std::string fieldLocation(const char* operation, int line) {
  return std::string("FIELD_2D ") + operation + " " + std::to_string(line) + " : \n";
}

void fieldFail(const std::string& message) {
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

unsigned char fieldCellToByte(float value) {
  const float scaled = value * 255.0f;
  // The negated test also catches NaN.
  if (!(scaled > 0.0f))
    return 0;
  if (scaled >= 255.0f)
    return 255;
  return static_cast<unsigned char>(scaled);
}

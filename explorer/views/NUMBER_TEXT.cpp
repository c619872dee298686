/*
 * Prints with growing precision until the text reads back equal; 17 digits suffice for any finite
 * double.
 */
#include "NUMBER_TEXT.h"

#include <cstdio>
#include <cstdlib>

std::string exactNumberText(double value) {
  char text[32];
  for (int digits = 6; digits <= 17; digits++) {
    std::snprintf(text, sizeof(text), "%.*g", digits, value);
    // NaN equals nothing, so it runs through every precision and keeps the last text.
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
  return text;
}

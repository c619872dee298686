// NUMBER_TEXT: a number written as the shortest text of at least six
// significant digits that reads back as the very number, so that settings
// written out (limits, periods in an address) apply again unchanged.
#ifndef NUMBER_TEXT_H
#define NUMBER_TEXT_H

#include <string>

// %.6g up to %.17g, the first that strtod reads back exactly (100, not 1e+02).
std::string exactNumberText(double value);

#endif

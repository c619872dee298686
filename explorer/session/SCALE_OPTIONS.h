// SCALE_OPTIONS: the command line's --scale and --limits, the space views'
// display scale (SPACE_SCALE.h), and their lines of the --help text.
#ifndef SCALE_OPTIONS_H
#define SCALE_OPTIONS_H

#include <set>
#include <string>
#include <vector>

#include "SPACE_SCALE.h"

// Takes arguments[i] (and its value, moving i on) when it is --scale or
// --limits, given as "--name value" or "--name=value": `matched` says so.
// False with `culprit` set for a missing or wrong value or an option given
// twice (`seen` keeps the options met).
bool parseScaleOption(const std::vector<std::string>& arguments, size_t& i, SPACE_SCALE& scale,
                      std::set<std::string>& seen, bool& matched, std::string& culprit);

// The options' lines of --help.
std::string scaleOptionsHelp();

#endif

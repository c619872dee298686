/*
 * Recognises the two display scale options in either spelling and hands their values to the
 * scale's parsers. A caller tells three outcomes apart: not ours (true, unmatched), taken (true,
 * matched) and wrong (false, with the culprit set).
 */
#include "SCALE_OPTIONS.h"

bool parseScaleOption(const std::vector<std::string>& arguments, size_t& i, SPACE_SCALE& scale,
                      std::set<std::string>& seen, bool& matched, std::string& culprit) {
  matched = false;
  const std::string& argument = arguments[i];
  for (const std::string name : {"--scale", "--limits"}) {
    std::string value;
    if (argument == name) {
      if (i + 1 >= arguments.size()) {
        matched = true;
        culprit = "option " + name + " needs a value";
        return false;
      }
      // Moves the caller's index onto the value, so the caller's own step then passes both.
      value = arguments[++i];
    } else if (argument.compare(0, name.size() + 1, name + "=") == 0) {
      // Compared with the equals sign included: "--scale=log" matches its first 8 characters and
      // leaves "log", while "--scaled" does not match.
      value = argument.substr(name.size() + 1);
    } else {
      continue;
    }
    matched = true;
    // insert reports false for a name already there, whichever spelling was used before.
    if (!seen.insert(name).second) {
      culprit = name + " given twice";
      return false;
    }
    std::string message;
    const bool ok = name == "--scale" ? parseSpaceStretch(value, scale.stretch, message)
                                      : parseSpaceLimits(value, scale, message);
    if (!ok) {
      culprit = name + ": " + message;
    }
    return ok;
  }
  return true;
}

std::string scaleOptionsHelp() {
  return "  --scale S          the space views' stretch between their limits, as\n"
         "                     astropy.visualization's: linear (the default), log\n"
         "                     (a = 1000), sqrt, asinh (a = 0.1) or histeq; in the\n"
         "                     panes, the saved PNGs and the colour bar\n"
         "  --limits L         the space views' limits: own (the default: a raw field's\n"
         "                     minimum to maximum, a picture file's 0 to 1, a signed\n"
         "                     view's -max to max), minmax, P% (the middle P % of the\n"
         "                     finite cells, 0 < P <= 100, as 99.5%), zscale (IRAF's,\n"
         "                     as astropy's ZScaleInterval) or LOW:HIGH (LOW < HIGH)\n";
}

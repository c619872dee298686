/*
 * Turns the command line into an EXPLORER_OPTIONS and supplies the usage, version and help texts.
 * parseOptions walks the arguments once, leaving options that carry a value to takeValue, which
 * may move the walk on by one. The first mistake ends parsing with false and a message in culprit;
 * options may by then be partly filled.
 */
#include "EXPLORER_OPTIONS.h"

#include "EXPLORER_KEYS.h"

namespace {

const char* kVersion = "1.0.0";

// The value of an option given as "--name value" or "--name=value".
bool takeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value, bool& matched, std::string& culprit) {
  const std::string& argument = arguments[i];
  // Two answers: `matched` tells whether the argument is this option, while the return value is
  // false only when the option is there but its value is missing. An argument that is another
  // option gives true and unmatched.
  matched = false;
  if (argument == name) {
    matched = true;
    if (i + 1 >= arguments.size()) {
      culprit = "option " + name + " needs a value";
      return false;
    }
    // Moves the caller's loop index too, so the value is not parsed again as an argument. It is
    // taken even if it starts with a dash.
    value = arguments[++i];
    return true;
  }
  // Comparing the "=" as well keeps a longer name from matching: "--saver=x" is not "--save".
  // "--save=" matches with an empty value.
  if (argument.compare(0, name.size() + 1, name + "=") == 0) {
    matched = true;
    value = argument.substr(name.size() + 1);
    return true;
  }
  return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& arguments, EXPLORER_OPTIONS& options,
                  std::string& culprit) {
  bool onlyFiles = false;
  for (size_t i = 0; i < arguments.size(); i++) {
    const std::string& argument = arguments[i];
    // A lone "-" counts as a FILE, and so does everything after "--", which lets a file name start
    // with a dash.
    if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!options.file.empty()) {
        culprit = "more than one FILE: '" + options.file + "' and '" + argument + "'";
        return false;
      }
      options.file = argument;
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      // Parsing goes on, so a mistake later in the line is still reported.
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    std::string value;
    bool matched = false;
    if (!takeValue(arguments, i, "--save", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      // Split at the first "=", so the file name may hold more: "phase=a=b.png" gives view "phase"
      // and file "a=b.png". The test below refuses a missing "=" and an empty file name.
      const size_t equals = value.find('=');
      if (equals == std::string::npos || equals + 1 == value.size()) {
        culprit = "--save needs VIEW=FILE, not '" + value + "'";
        return false;
      }
      SAVE_REQUEST request;
      if (!viewFromName(value.substr(0, equals), request.view)) {
        culprit =
            "unknown view '" + value.substr(0, equals) + "' in --save (views: " + viewNames() + ")";
        return false;
      }
      request.fileName = value.substr(equals + 1);
      // Repeated saves add up in the order given, whereas a repeated --colormap replaces the one
      // before.
      options.saves.push_back(request);
      continue;
    }
    if (!takeValue(arguments, i, "--colormap", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      if (!colormapFromName(value, options.colormap)) {
        culprit = "unknown colour map '" + value + "' (maps: " + colormapNames() + ")";
        return false;
      }
      options.colormapGiven = true;
      continue;
    }
    // Reached only by an argument starting with a dash that none of the tests above took.
    culprit = "unknown option '" + argument + "'";
    return false;
  }
  return true;
}

std::string usageLine() {
  return "usage: fieldexplorer [OPTIONS] [FILE]   (fieldexplorer --help)";
}

std::string versionText() {
  return std::string("fieldexplorer ") + kVersion + "\n";
}

std::string helpText() {
  // The view, map and key lists come from the functions that own them, so they follow changes
  // there; the defaults in brackets are written by hand and do not.
  return "usage: fieldexplorer [OPTIONS] [FILE]\n"
         "\n"
         "Shows a picture and its Fourier spectrum side by side, and keeps the spectrum\n"
         "up to date while you paint the picture.\n"
         "\n"
         "FILE  a PNG (any colour type and bit depth), a JPEG, or a raw field file of\n"
         "      FIELD_2D::write, recognised by its content. Without FILE: bunny.png of\n"
         "      the working folder, else the bundled bunny.png.\n"
         "\n"
         "Options:\n"
         "  --save VIEW=FILE   no window: write the view as a PNG of the field's size\n"
         "                     and exit (repeatable)\n"
         "  --colormap NAME    colour map of every pane and saved view\n"
         "  --help             this text\n"
         "  --version          the version\n"
         "\n"
         "Views: " +
         viewNames() +
         "\n"
         "Colour maps: " +
         colormapNames() +
         " (default: viridis for magnitude, twilight for\n"
         "  phase, diverging for real and imaginary, grey for the picture)\n"
         "\n"
         "Keys and mouse in the window:\n" +
         keyHelpText() +
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong\n"
         "command line.\n";
}

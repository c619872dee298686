/*
 * Reads the command line in one pass and builds the usage, help and version texts. parseOptions
 * walks the arguments by an index that takeValue moves past a value standing on its own; each
 * option's branch ends in continue, so only an argument that no branch took reaches the unknown
 * option error. The set `seen` carries the options already met, which finds repeats and some of
 * the pairs that exclude each other, while checks that need the whole line run after the loop. A
 * failure returns false with the reason in `culprit`, and by then the options may be partly
 * filled.
 */
#include "EXPLORER_OPTIONS.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <iterator>
#include <set>

#include "EXPLORER_KEYS.h"
#include "FIELD_FILE.h"
#include "FIELD_STREAM.h"
#include "SCALE_OPTIONS.h"
#include "SCIENTIFIC_FORMATS.h"

namespace {

const char* kVersion = "1.0.0";

// The value of an option given as "--name value" or "--name=value".
bool takeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value, bool& matched, std::string& culprit) {
  // The return value and `matched` answer different questions. False means that this option was
  // found without its value, which ends the parse; true with `matched` false means that it is
  // another option and the next name can be tried.
  const std::string& argument = arguments[i];
  matched = false;
  if (argument == name) {
    matched = true;
    if (i + 1 >= arguments.size()) {
      culprit = "option " + name + " needs a value";
      return false;
    }
    // The index moves on to the value, so the caller's loop does not read it again as an argument.
    // Whatever stands there is taken, a leading '-' included, so that `--compensate -2` reaches
    // that option's own check.
    value = arguments[++i];
    return true;
  }
  // The '=' is part of the comparison, so a longer option that begins with this name does not
  // match, and an argument shorter than the name simply compares unequal. `--frame=3` gives "3",
  // while `--frame=` gives an empty value that the option itself has to judge.
  if (argument.compare(0, name.size() + 1, name + "=") == 0) {
    matched = true;
    value = argument.substr(name.size() + 1);
    return true;
  }
  return true;
}

// Stricter than std::stol, which would take a sign or leading spaces, stop quietly at a letter and
// throw on an empty text.
bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A host name as DNS has them: labels of letters, digits and '-' (not at
// either end) joined by dots.
bool isHostName(const std::string& host) {
  // DNS limits a name to 253 characters in text and a label to 63.
  if (host.empty() || host.size() > 253) {
    return false;
  }
  size_t start = 0;
  // The `<=` gives a final dot one more turn: for "a." start becomes 2, the size, and the empty
  // label found there is refused. For "a" start becomes 2 with a size of 1, and the loop ends.
  while (start <= host.size()) {
    size_t end = host.find('.', start);
    if (end == std::string::npos) {
      end = host.size();
    }
    const std::string label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        label.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
            std::string::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool isIpv6Literal(const std::string& host) {
  unsigned char address[16];
  // inet_pton returns 1 only for a well-formed address, so the bytes it fills in are not needed.
  return inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

bool parseServeAddress(const std::string& value, std::string& host, int& port,
                       std::string& culprit) {
  // The general message is set first and serves each plain `return false` below; the more exact
  // ones overwrite it, and success clears it.
  culprit = "--serve needs [HOST:]PORT with PORT from 0 to 65535, not '" + value + "'";
  std::string hostPart, portPart = value;
  bool bracketed = false;
  if (!value.empty() && value[0] == '[') {
    const size_t close = value.find(']');
    // The size is tested before the character after the bracket is looked at, so "[::1]" fails
    // here. "[::1]:" gets through and fails later on its empty port.
    if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') {
      return false;
    }
    hostPart = value.substr(1, close - 1);
    portPart = value.substr(close + 2);
    bracketed = true;
  } else if (value.find(':') != std::string::npos) {
    const size_t colon = value.find(':');
    // Without brackets a second colon leaves open where the address ends and the port begins, as
    // in "::1:8080", so the message shows the bracketed form instead of guessing.
    if (value.find(':', colon + 1) != std::string::npos) {
      culprit = "--serve: an IPv6 address goes in brackets, as [::1]:PORT, not '" + value + "'";
      return false;
    }
    hostPart = value.substr(0, colon);
    portPart = value.substr(colon + 1);
    // ":8080" is refused, although "8080" alone is taken: a colon promises a host.
    if (hostPart.empty()) {
      return false;
    }
  }
  // The order matters: digits only, then at most five of them, so std::stol cannot throw. "99999"
  // passes both tests and is stopped by the comparison with 65535.
  if (!isDigits(portPart) || portPart.size() > 5 || std::stol(portPart) > 65535) {
    return false;
  }
  // Brackets must hold an IPv6 address. Without them the host is tested as a name, which a dotted
  // IPv4 address passes too, as its numbers are labels of digits; a bare port has no host and
  // skips the test.
  if (bracketed ? !isIpv6Literal(hostPart) : !hostPart.empty() && !isHostName(hostPart)) {
    culprit = "--serve: '" + hostPart + "' is no IPv4 or IPv6 address nor host name";
    return false;
  }
  // The default is the loopback address, which only programs on the same machine can reach.
  host = hostPart.empty() ? "127.0.0.1" : hostPart;
  port = static_cast<int>(std::stol(portPart));
  culprit.clear();
  return true;
}

namespace {

// The options of the filter and of the analysis, each at most once.
bool parseFilterOrAnalysis(const std::vector<std::string>& arguments, size_t& i,
                           EXPLORER_OPTIONS& options, std::set<std::string>& seen,
                           std::string& culprit, bool& matched) {
  const std::string& argument = arguments[i];
  // A plain switch: giving it again sets the same flag, so it is not entered in `seen`.
  if (argument == "--volume") {
    matched = true;
    options.volumes.volume = true;
    return true;
  }
  if (argument == "--periodic-smooth") {
    matched = true;
    if (!seen.insert(argument).second) {
      culprit = "--periodic-smooth given twice";
      return false;
    }
    // Both options write options.analysis. The same test stands in the --window branch, so the
    // pair is found in either order.
    if (seen.count("--window") != 0) {
      culprit = "--periodic-smooth and --window cannot both be given";
      return false;
    }
    options.analysis = ANALYSIS::periodicSmooth();
    return true;
  }
  static const char* const kWithValue[] = {
      "--lowpass", "--highpass", "--bandpass",        "--shape",     "--mask",
      "--window",  "--profile",  "--energy-spectrum", "--components"};
  // the profile plot's fit and compensation (PROFILE_FIT.h)
  static const char* const kProfileFit[] = {"--fit", "--compensate"};
  std::vector<const char*> names(std::begin(kWithValue), std::end(kWithValue));
  names.insert(names.end(), std::begin(kProfileFit), std::end(kProfileFit));
  // At most one name is handled a call: once one matches, takeValue may have moved the index on,
  // and the branch returns without trying the others.
  for (const char* name : names) {
    std::string value;
    if (!takeValue(arguments, i, name, value, matched, culprit)) {
      return false;
    }
    if (!matched) {
      continue;
    }
    const std::string option = name;
    if (!seen.insert(option).second) {
      culprit = option + " given twice";
      return false;
    }
    const bool filterKind =
        option == "--lowpass" || option == "--highpass" || option == "--bandpass";
    // `seen` finds only the same option twice. `--lowpass 8 --highpass 4` repeats nothing, yet
    // both would write the one filter, so the kind already set is what tells.
    if (filterKind && options.filter.kind != FILTER_KIND::NONE) {
      culprit = "only one of --lowpass, --highpass and --bandpass can be given";
      return false;
    }
    if (option == "--lowpass" || option == "--highpass") {
      if (!parsePeriod(option, value, options.filter.period, culprit)) {
        return false;
      }
      // Set only after the period has been parsed, as the kind also marks that a filter was given.
      options.filter.kind = option == "--lowpass" ? FILTER_KIND::LOW : FILTER_KIND::HIGH;
    } else if (option == "--bandpass") {
      if (!parseBand(option, value, options.filter.bandShort, options.filter.bandLong, culprit)) {
        return false;
      }
      options.filter.kind = FILTER_KIND::BAND;
    } else if (option == "--shape") {
      // The shape may come before the filter it belongs to, so it is only stored here;
      // parseOptions looks for the filter once the whole line is read.
      if (!parseShape(value, options.filter.shape, options.filter.order, culprit)) {
        return false;
      }
    } else if (option == "--mask") {
      options.maskFile = value;
    } else if (option == "--window") {
      if (seen.count("--periodic-smooth") != 0) {
        culprit = "--periodic-smooth and --window cannot both be given";
        return false;
      }
      DATA_WINDOW window;
      if (!parseDataWindow(value, window, culprit)) {
        return false;
      }
      options.analysis = ANALYSIS::windowed(window);
    } else if (option == "--profile") {
      options.profileFile = value;
    } else if (option == "--fit") {
      // The parser's answer is both the flag and the result of this call: a bad range leaves
      // `fitting` false and fails the command line.
      options.profileFit.fitting = parseFitRange(value, options.profileFit.shortPeriod,
                                                 options.profileFit.longPeriod, culprit);
      return options.profileFit.fitting;
    } else if (option == "--compensate") {
      options.profileFit.compensated =
          parseCompensateExponent(value, options.profileFit.exponent, culprit);
      return options.profileFit.compensated;
    } else if (option == "--energy-spectrum") {
      options.volumes.energySpectrumFile = value;
    } else if (option == "--components") {
      options.volumes.componentAxis = value;
    }
    return true;
  }
  // No name matched, and `matched` is false from the last try, which tells the caller that the
  // argument is not one of these options.
  return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& arguments, EXPLORER_OPTIONS& options,
                  std::string& culprit) {
  bool onlyFiles = false;
  std::set<std::string> seen;
  for (size_t i = 0; i < arguments.size(); i++) {
    const std::string& argument = arguments[i];
    // An empty argument and a lone "-" count as files. After "--" everything does, which is how a
    // file whose name begins with '-' can be given.
    if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
      options.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
      continue;
    }
    // The parse goes on after this, so a wrong argument further along still makes the whole call
    // fail.
    if (argument == "--help" || argument == "-h") {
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
      // Split at the first '=', so the file name may hold others: "magnitude=a=b.png" saves the
      // magnitude view to "a=b.png". A missing '=' and an empty file name are both refused.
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
      // Requests are gathered in the order given and not entered in `seen`, as this option may be
      // repeated.
      options.saves.push_back(request);
      continue;
    }
    if (!takeValue(arguments, i, "--fps", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      if (!seen.insert("--fps").second) {
        culprit = "--fps given twice";
        return false;
      }
      char* end = nullptr;
      const double fps = std::strtod(value.c_str(), &end);
      // strtod stops at the first character it cannot use, so "10x" leaves `end` on the x and is
      // refused. The limits are written as !(a >= b) because strtod also reads "nan", for which
      // every comparison is false. The empty value needs its own test, since `end` then points at
      // the ending zero.
      if (value.empty() || *end != '\0' || !(fps >= kLowestFramesPerSecond) ||
          !(fps <= kHighestFramesPerSecond)) {
        culprit = "--fps needs a number of frames a second from 0.1 to 1000, not '" + value + "'";
        return false;
      }
      options.fps = fps;
      continue;
    }
    if (!takeValue(arguments, i, "--cell-size", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      std::string reason;
      if (!seen.insert("--cell-size").second) {
        culprit = "--cell-size given twice";
        return false;
      }
      if (!parseCellSizeOption(value, options.cellSize, reason)) {
        culprit = "--cell-size: " + reason;
        return false;
      }
      continue;
    }
    if (!takeValue(arguments, i, "--frame", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      if (!seen.insert("--frame").second) {
        culprit = "--frame given twice";
        return false;
      }
      char* end = nullptr;
      const long frame = std::strtol(value.c_str(), &end, 10);
      // The upper limit keeps the cast to int in range and also catches the largest long that
      // strtol returns when the number overflows. Whether the stack has such a frame is not
      // checked here.
      if (value.empty() || *end != '\0' || frame < 0 || frame > 1000000000L) {
        culprit = "--frame needs a frame number from 0, not '" + value + "'";
        return false;
      }
      options.frame = static_cast<int>(frame);
      continue;
    }
    // Kept apart from `matched`, which the second turn overwrites: after `--space smooth` the
    // index stands on "smooth", the try for --spectrum finds nothing and sets `matched` to false.
    bool paneMatched = false;
    for (const char* pane : {"--space", "--spectrum"}) {
      if (!takeValue(arguments, i, pane, value, matched, culprit)) {
        return false;
      }
      if (!matched) {
        continue;
      }
      paneMatched = true;
      const bool spectrum = std::string(pane) == "--spectrum";
      VIEW view;
      // The name is looked up first, as `view` has no value until that succeeds. A known view of
      // the other side fails too: phase is refused for --space.
      if (!viewFromName(value, view) || viewInfo(view).spectrumSide != spectrum) {
        culprit = "unknown view '" + value + "' for " + pane +
                  " (views of that pane: " + viewNamesOfSide(spectrum) + ")";
        return false;
      }
      (spectrum ? options.spectrumView : options.spaceView) = view;
    }
    if (paneMatched) {
      continue;
    }
    if (!takeValue(arguments, i, "--colormap", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      // Not entered in `seen`, so of several colour maps the last one counts.
      if (!colormapFromName(value, options.colormap)) {
        culprit = "unknown colour map '" + value + "' (maps: " + colormapNames() + ")";
        return false;
      }
      // Tells a map that was asked for from the value the field starts with.
      options.colormapGiven = true;
      continue;
    }
    if (!takeValue(arguments, i, "--live", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      if (!seen.insert("--live").second) {
        culprit = "--live given twice";
        return false;
      }
      std::string wrong;
      if (!checkFieldStreamName(value, wrong)) {
        culprit = "--live: " + wrong;
        return false;
      }
      options.liveStream = value;
      continue;
    }
    if (!takeValue(arguments, i, "--serve", value, matched, culprit)) {
      return false;
    }
    if (matched) {
      if (!seen.insert("--serve").second) {
        culprit = "--serve given twice";
        return false;
      }
      if (!parseServeAddress(value, options.serveHost, options.servePort, culprit)) {
        return false;
      }
      options.serve = true;
      continue;
    }
    // Shares the index and `seen` with this loop, so the scale options can move past their values
    // and note repeats as the others do.
    if (!parseScaleOption(arguments, i, options.scale, seen, matched, culprit)) {
      return false;
    }
    if (matched) {
      continue;
    }
    // The last group tried: what it does not match either is an unknown option.
    if (!parseFilterOrAnalysis(arguments, i, options, seen, culprit, matched)) {
      return false;
    }
    if (matched) {
      continue;
    }
    culprit = "unknown option '" + argument + "'";
    return false;
  }
  // These checks weigh options against each other, so they wait until all are read; a FILE may
  // stand before or after --live.
  if (!options.liveStream.empty() && !options.files.empty()) {
    culprit = "--live and FILE cannot both be given";
    return false;
  }
  if (options.serve && options.headless()) {
    culprit = "--serve cannot be given with --save or --profile";
    return false;
  }
  // Filled by position: the number of files, then whether there are saves, a profile and a live
  // stream. The order has to follow the members of OTHER_OPTIONS.
  const OTHER_OPTIONS others{options.files.size(), !options.saves.empty(),
                             !options.profileFile.empty(), !options.liveStream.empty()};
  if (!checkVolumeOptions(options.volumes, others, culprit)) {
    return false;
  }
  // Asks `seen` rather than the shape itself, as a filter's shape has a default and its value does
  // not show whether the option was given.
  if (seen.count("--shape") != 0 && options.filter.kind == FILTER_KIND::NONE) {
    culprit = "--shape needs one of --lowpass, --highpass or --bandpass";
    return false;
  }
  return true;
}

std::string usageLine() {
  return "usage: fieldexplorer [OPTIONS] [FILE...]   (fieldexplorer --help)";
}

std::string versionText() {
  return std::string("fieldexplorer ") + kVersion + "\n";
}

// The field library's list of formats, wrapped to the help's column, without
// the last line's end.
static std::string formatListLines() {
  // Has to come before readableFormats, whose list would otherwise lack the formats added here.
  addScientificFormats();
  const std::string words = readableFormats();
  // Five spaces, and each word puts one more before itself, so the text starts in line with the
  // FILE section's other lines.
  std::string lines, line = "     ";
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    // The last word has no space after it; without this replacement its length would be reckoned
    // from npos.
    end = end == std::string::npos ? words.size() : end;
    // A line may grow to 78 characters: at 70 it still takes a word of 7, as 70 + 1 + 7 = 78,
    // while a word of 8 starts a new line.
    if (line.size() + 1 + (end - start) > 78) {
      lines += line + "\n";
      line = "     ";
    }
    line += " " + words.substr(start, end - start);
    start = end + 1;
  }
  // The last line stays open because helpText puts a full stop and the line break right after it.
  return lines + line;
}

// The formats, views, colour maps, scale options and keys are asked of the functions that list
// them, so those parts follow their tables. Limits and defaults written out in the text, such as
// 0.1 to 1000 for --fps, do not: they have to be changed by hand along with the checks in
// parseOptions.
std::string helpText() {
  return "usage: fieldexplorer [OPTIONS] [FILE...]\n"
         "\n"
         "Shows a picture and its Fourier spectrum side by side, and keeps the spectrum\n"
         "up to date while you paint the picture.\n"
         "\n"
         "FILE  a field file, recognised by its content, in one of the formats read:\n" +
         formatListLines() +
         ".\n"
         "      Without FILE: bunny.png of the working folder, else the bundled\n"
         "      bunny.png. NaN and infinite cells are missing: magenta in every colour\n"
         "      map (black in a grey PNG), out of every range, NaN in the readout; the\n"
         "      transform, filters and analysis take them as the mean of the finite\n"
         "      cells.\n"
         "      Several FILEs of one size, or a FILE of several frames (a (T, H, W)\n"
         "      array, a multi-page TIFF, a cube), are the frames of a stack, in the\n"
         "      order given: the window plays them (space), and every view, the\n"
         "      spectrogram and the profile follow the frame shown.\n"
         "\n"
         "Options:\n"
         "  --save VIEW=FILE   no window: write the view and exit (repeatable). A FILE\n"
         "                     named .npy, .tif, .tiff, .fits, .fit or .fts (any case)\n"
         "                     gets the view's values as 32-bit floats: picture the\n"
         "                     cells, filtered g, difference f - g, windowed, periodic\n"
         "                     and smooth their fields, magnitude |F|, phase the angle\n"
         "                     in radians, real and imaginary Re F and Im F, mask the\n"
         "                     weights, weighted |wF|; space views in the file's own\n"
         "                     orientation (first row at the top in .npy and TIFF, at\n"
         "                     the bottom in FITS), spectra laid out as numpy's\n"
         "                     fftshift(fft2(A)) for A the picture's array as that file\n"
         "                     holds it; the picture's cells as read, NaN at missing\n"
         "                     cells in the other space views. Any other name: a PNG\n"
         "                     of the field's size in the view's colour map. Of a\n"
         "                     stack: a FILE with one %d (%04d, ...) gets a file a\n"
         "                     frame, numbered from 0; without it a data FILE holds\n"
         "                     every frame ((T, H, W) .npy, a TIFF page a frame, a\n"
         "                     FITS cube) and a PNG needs %d or --frame K\n"
         "  --colormap NAME    colour map of every pane and saved view\n" +
         scaleOptionsHelp() + "  --space VIEW       the left pane's first view in the window (" +
         viewNamesOfSide(false) +
         ")\n"
         "  --spectrum VIEW    the right pane's first view (" +
         viewNamesOfSide(true) +
         ")\n"
         "  --lowpass P        keep structures larger than P pixels (P > 0)\n"
         "  --highpass P       keep structures smaller than P pixels\n"
         "  --bandpass P1:P2   keep structures between P1 and P2 pixels (P1 < P2)\n"
         "  --shape S          ideal, gaussian (the default) or butterworth[:N] (order N,\n"
         "                     2 when not given)\n"
         "  --mask FILE        pass weights from a PNG of the field's size (byte / 255,\n"
         "                     shifted layout as the mask view shows it)\n"
         "  --window W         analyse through a window: hann, blackman, tukey[:A]\n"
         "                     (0 <= A <= 1, default 0.5) or kaiser[:B] (0 <= B <= 100,\n"
         "                     default 8)\n"
         "  --periodic-smooth  analyse the periodic part of the periodic plus smooth\n"
         "                     decomposition (not with --window)\n"
         "  --cell-size DX[:DY][UNIT]  the size of a cell (2.5:1km, 0.1um), over the\n"
         "                     file's: readout, profile and saves in physical units\n"
         "  --profile FILE     no window: write the radial power profile of the analysed\n"
         "                     spectrum as CSV (bin,radius,period,cells,mean_power,\n"
         "                     anisotropy_db) and exit; with --save too. Of a stack:\n"
         "                     a line per bin of every frame (or of --frame K), with\n"
         "                     the frame first (frame,bin,radius,...)\n"
         "  --fit A:B          fit a power law to the profile over the bins of periods\n"
         "                     A to B pixels (either order); the window draws it and\n"
         "                     shows the slope, --profile prints 'slope S +- E over\n"
         "                     periods A to B'\n"
         "  --compensate N     the profile plot shows power * radius^N (flat where the\n"
         "                     power goes as radius^-N); --profile adds the column\n"
         "                     compensated_power\n"
         "  --volume           a 3-D dataset is one volume (D, H, W), not a stack of\n"
         "                     frames; --profile then writes its shell profile\n"
         "  --energy-spectrum FILE\n"
         "                     no window: write the kinetic energy spectrum of a vector\n"
         "                     field as CSV (bin,radius,period,cells,energy,solenoidal,\n"
         "                     compressive) and exit. Its components: FILE:/u,/v,/w\n"
         "                     (datasets), FILE.npz:u,v,w, a file each, or one dataset\n"
         "                     with --components; two make 2-D frames, three a volume\n"
         "  --components AXIS  the axis (an index, or the frames' dimension name) of the\n"
         "                     one dataset that numbers the vector's components\n"
         "  --frame K          the frame of a stack shown first (from 0); with --save or\n"
         "                     --profile the one frame written\n"
         "  --fps N            playback's frames a second (0.1 to 1000, default 10)\n"
         "  --live NAME        show the field a running program publishes as stream NAME\n"
         "                     (FIELD_STREAM), frame by frame; with --save or --profile,\n"
         "                     write the next frame's views and exit\n"
         "  --serve [HOST:]PORT\n"
         "                     no window: serve the session to web browsers on HOST\n"
         "                     (127.0.0.1 unless given, [::1] for IPv6) and PORT (0: a\n"
         "                     free one) at the address it prints, whose token guards\n"
         "                     it (FIELDEXPLORER_TOKEN sets it); not with --save or\n"
         "                     --profile. Ends on a page's q, or SIGINT or SIGTERM\n"
         "  --help             this text\n"
         "  --version          the version\n"
         "\n"
         "Views: " +
         viewNames() +
         "\n"
         "  (spectrogram: the radial power profile of every frame of a stack, a column a\n"
         "  frame, radius up, log10 power; as data the mean powers)\n"
         "Colour maps: " +
         colormapNames() +
         " (default: viridis for magnitude and weighted,\n"
         "  twilight for phase, diverging for real, imaginary, difference, windowed and\n"
         "  smooth, grey for picture, filtered, periodic and mask)\n"
         "\n"
         "Keys and mouse in the window:\n" +
         keyHelpText() +
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong\n"
         "command line.\n";
}

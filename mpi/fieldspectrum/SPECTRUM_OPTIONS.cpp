/*
 * Turns the command line into a SPECTRUM_OPTIONS and holds the help text. Parsing works on a local
 * copy: the arguments are read left to right, then their combination is checked, and the caller's
 * options are replaced only when the line is accepted. The checks after the loop part in two, one
 * set for a live stream, which takes no files, and one for files, where a vector field's
 * components are counted. A refused line yields a message with a leading space and the usage text.
 */
#include "SPECTRUM_OPTIONS.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "FIELD_STREAM.h"
#include "SPECTRUM_CSV.h"
#include "VOLUME_CHOICE.h"
#include "VOLUME_FILE.h"

namespace {

const char kUsage[] =
    "usage: fieldspectrum --profile OUT.csv [--volume] [--frame K] [--threads N] FILE\n"
    "       fieldspectrum --energy-spectrum OUT.csv [--volume] [--frame K] [--threads N] "
    "COMPONENTS\n"
    "       fieldspectrum --live NAME --profile OUT.csv [--steps N] [--stall-timeout S]\n"
    "       (under mpirun -np P for P ranks; fieldspectrum --help says more)";

// Accepts decimal text from `least` to INT_MAX and leaves `value` alone otherwise. strtol stops at
// the first character it cannot use, so 12x is refused by *end; the empty text needs its own test
// because there *end is already the terminator. A number too large shows as ERANGE in errno, which
// is why errno is cleared first, or as parsed > INT_MAX where long is wider than int.
bool wholeNumber(const std::string& text, int least, int& value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || parsed < least || parsed > INT_MAX) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

bool parseSpectrumOptions(int argc, const char* const* argv, SPECTRUM_OPTIONS& options,
                          std::string& error) {
  SPECTRUM_OPTIONS parsed;
  std::vector<std::string> names;
  bool kindGiven = false;
  // Returns false so that each check can report and leave in one statement.
  auto fail = [&](const std::string& what) {
    error = " " + what + "\n" + kUsage;
    return false;
  };
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    // Help wins over whatever follows it, and the fresh options drop what was parsed before; a
    // mistake earlier on the line has already returned its own message.
    if (arg == "--help" || arg == "-h") {
      options = SPECTRUM_OPTIONS();
      options.help = true;
      return true;
    } else if (arg == "--profile" || arg == "--energy-spectrum") {
      if (kindGiven) {
        return fail("give one of --profile and --energy-spectrum, once");
      }
      if (!hasValue) {
        return fail(arg + " needs the CSV file to write");
      }
      kindGiven = true;
      parsed.kind = arg == "--profile" ? SPECTRUM_KIND::PROFILE : SPECTRUM_KIND::ENERGY;
      // The value is taken as it stands and skipped by the loop, so a file name may begin with a
      // dash.
      parsed.output = argv[++i];
    } else if (arg == "--volume") {
      parsed.volume = true;
    } else if (arg == "--frame") {
      if (!hasValue || !wholeNumber(argv[i + 1], 0, parsed.frame)) {
        return fail("--frame needs a frame number from 0");
      }
      i++;
    } else if (arg == "--threads") {
      if (!hasValue || !wholeNumber(argv[i + 1], 1, parsed.threads)) {
        return fail("--threads needs a number of threads from 1");
      }
      i++;
    } else if (arg == "--live") {
      // Stays empty when the value is missing, so the message then ends without a colon and a
      // reason.
      std::string problem;
      if (!hasValue || !checkFieldStreamName(argv[i + 1], problem)) {
        return fail("--live needs the name of a stream" + (problem.empty() ? "" : ": " + problem));
      }
      parsed.live = argv[++i];
    } else if (arg == "--steps") {
      if (!hasValue || !wholeNumber(argv[i + 1], 1, parsed.steps)) {
        return fail("--steps needs a number of steps from 1");
      }
      i++;
    } else if (arg == "--stall-timeout") {
      char* end = nullptr;
      const double seconds = hasValue ? std::strtod(argv[i + 1], &end) : -1;
      // !(seconds > 0) also refuses a NaN, for which the comparison is false, and the upper bound
      // refuses infinity. 1e6 seconds are 1e9 milliseconds, which still fits an int where the
      // stream is followed.
      if (!hasValue || end == argv[i + 1] || *end != '\0' || !(seconds > 0) || seconds > 1e6) {
        return fail("--stall-timeout needs a number of seconds above 0");
      }
      parsed.stallSeconds = seconds;
      i++;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone dash is too short for this test and counts as a file name.
      return fail("unknown option " + arg);
    } else {
      names.push_back(arg);
    }
  }
  if (!kindGiven) {
    return fail("give --profile OUT.csv or --energy-spectrum OUT.csv");
  }
  // An empty argument after --profile passes as a value in the loop and is caught here.
  if (parsed.output.empty()) {
    return fail("the CSV file to write has no name");
  }
  if (frameNumbersIn(parsed.output) > 1) {
    return fail("the name " + parsed.output + " holds more than one frame number (%d)");
  }
  if (!parsed.live.empty()) {
    if (!names.empty()) {
      return fail("--live follows a stream: give no file (" + names[0] + ")");
    }
    // frame is -1 until --frame sets it to 0 or more, so >= 0 means the option was given.
    if (parsed.kind != SPECTRUM_KIND::PROFILE || parsed.volume || parsed.frame >= 0) {
      return fail(
          "--live writes the profile (--profile) of each step; --energy-spectrum, "
          "--volume and --frame are for files");
    }
    options = parsed;
    return true;
  }
  if (parsed.steps > 0 || parsed.stallSeconds != SPECTRUM_OPTIONS().stallSeconds) {
    return fail("--steps and --stall-timeout go with --live");
  }
  if (names.empty()) {
    return fail("give the file to read");
  }
  if (parsed.kind == SPECTRUM_KIND::PROFILE) {
    if (names.size() > 1) {
      return fail("--profile reads one file, not " + std::to_string(names.size()));
    }
    parsed.inputs = names;
  } else {
    // FILE:/u,/v,/w or FILE.npz:u,v,w in one argument, or a file a component
    parsed.inputs = names.size() == 1 ? componentFileNames(names[0]) : names;
    // Counted after splitting: FILE.npz:u,v,w is one argument but three components.
    const size_t count = parsed.inputs.size();
    // One argument alone may be a list; next to others, each must name a single component. In
    // a.h5:/u,/v b.npy the first splits in two, so the line is refused.
    for (const std::string& name : names) {
      if (names.size() > 1 && componentFileNames(name).size() > 1) {
        return fail(
            "name the components in one argument (FILE:/u,/v,/w) or as one file each, "
            "not both: " +
            name);
      }
    }
    std::string wrong;
    // three components of a file whose depth names it a volume need no --volume
    const bool volume = parsed.volume || (count == 3 && namesVolumes(parsed.inputs[0]));
    if (!checkComponentCount(count, volume, wrong)) {
      // substr(1) drops the message's leading space, as fail() puts one in front itself.
      return fail(wrong.substr(1));
    }
  }
  options = parsed;
  return true;
}

// The synopsis comes from kUsage, the text that the error messages end with, so the two cannot
// differ.
std::string spectrumHelp() {
  return std::string(kUsage) + R"(

Writes the radially averaged power spectrum (--profile) of a field file, or
the kinetic energy spectrum (--energy-spectrum) of a vector field with its
solenoidal and compressive parts, as CSV. Run under mpirun, every rank reads
its own planes straight from the file and only the result passes through
rank 0, which writes the CSV; one rank, or no mpirun at all, works too.

A 3-D dataset (a .npy (T, H, W), an HDF5 or netCDF-4 dataset, a FITS cube,
a TIFF of several pages, a Zarr array) is by default a stack of 2-D frames,
as every other program of Field Viewer reads it (the explorer plays it):
each frame gets its 2-D profile, the frames shared among the ranks. With
--volume it is one volume of D planes (D, H, W), whose shell profile or
energy spectrum is computed over FFTW's MPI transform, each rank holding a
slab of planes. A netCDF variable along a CF depth (z, depth, level, lev,
or a coordinate with positive or axis Z) is a volume without --volume, as
in the explorer. A 4-D NumPy array (T, D, H, W) is a stack of T volumes,
with or without --volume; no other format holds 4-D datasets here.

  --profile OUT.csv          the profile: bin,radius,period,cells,
                             mean_power,anisotropy_db
  --energy-spectrum OUT.csv  the energy spectrum: bin,radius,period,cells,
                             energy,solenoidal,compressive
  --volume                   a 3-D dataset is a volume (default: frames,
                             but for a CF depth)
  --frame K                  frame K alone (with --volume: volume K of a
                             stack of volumes), from 0
  --threads N                FFTW's threads a rank for a volume (default 1:
                             a rank a core; 2-D frames take every core)

Several frames (or volumes) go into one CSV with a first column frame, or
into a file each when OUT holds a %d (%04d, ...), numbered from 0. Files are
written beside their targets and renamed when all are whole.

COMPONENTS, u along x (the last axis), v along y, w along z (the first):
  FILE:/u,/v,/w   datasets of an HDF5 or netCDF-4 file
  FILE.npz:u,v,w  arrays of a .npz
  U V [W]         a file each
The 2-D frames' energy spectrum takes two components, a volume's three.

--live NAME follows a live stream instead (FIELD_STREAM, or a simulation's
slabs published by its ranks under MPI) and writes the profile of each whole
step it takes into OUT.csv (a column frame first, the step's number; the file rewritten whole
after each step), or a file a step when OUT holds a %d. A stream of volumes
gets its shell profile over the ranks, a 2-D one its 2-D profile. It stops
when the stream ends, after --steps N steps, or when a rank of the producer
stops publishing (its process gone, or behind the others for
--stall-timeout seconds, 10 by default): it says which and at which step,
keeps the last whole step in the CSV and exits with status 1.
)";
}

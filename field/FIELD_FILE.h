// Reading a field from a file of any kind the library knows, recognised by
// its content, never by its name: readFieldFile is the one entry point.
// Behind it each format is a FIELD_FORMAT (FIELD_FORMAT.h, inside the
// project): the PNG of any colour type and bit depth (palette pictures too;
// 16-bit samples at full precision, value / 65535), the JPEG (grey or
// colour, libjpeg's accurate DCT) and the raw field of FIELD_2D::write are
// built in; the formats library adds its own with addFieldFormat
// (addScientificFormats, SCIENTIFIC_FORMATS.h). Colour pixels give the
// unweighted mean of their channels, as the field library computes it;
// alpha is ignored. Row 0 of the field is the bottom row of the picture.
//
// NaN and infinite cells are kept as they are and counted (missingCells); a
// file with no finite cell is refused. A file that cannot be read gives
// false and a message naming it; the field is left as it was. A file that promises more cells than
// memory can hold is refused before its cells are allocated.
#ifndef FIELD_FILE_H
#define FIELD_FILE_H

#include <string>
#include <vector>

#include "CELL_GEOMETRY.h"
#include "FIELD_2D.h"

// What was read and how, in words for a person (empty where it does not
// apply to the format).
struct FIELD_FILE_INFO {
  std::string format;     // "PNG picture", "JPEG picture", "field file", ...
  std::string type;       // "8-bit grey", "float32", ...
  std::string byteOrder;  // "little-endian", "big-endian"
  std::string order;      // "C order", "Fortran order"
  // How the values read follow from those stored: "value / 255", "BSCALE 2,
  // BZERO 32768", "_FillValue -32767 made missing, scale_factor 0.01 applied"
  std::string scaling;
  std::string orientation;  // "first row at the top", "first row at the bottom"
  // True for pictures, whose values are intensities in [0, 1]; false for
  // data whose values are what the file holds.
  bool picture = false;
  long long missingCells = 0;  // NaN or infinite cells
  // Set by a format that counted missingCells as it read the cells (else
  // readFieldFile counts them in a pass of its own).
  bool missingCounted = false;
  // Frames the file holds: 1 for a field, T for a stack (T, H, W) of them.
  int frames = 1;
  // Read with FIELD_READ_OPTIONS::volumeStacks, a stack of T volumes of D
  // planes each (a 4-D array (T, D, H, W)) gives D here and frames T * D,
  // plane z of volume t being frame t * D + z; 0 for any other file.
  int volumeDepth = 0;
  // The levels of a multiscale image (an OME-Zarr's datasets), finest
  // first, each the part that FILE:PART names; empty for a single level.
  std::vector<std::string> levels;
  // What a self-describing file (netCDF) says of the values read; empty
  // where the format has no such words.
  std::string variable;   // the variable read: "sst", "/group/sst"
  std::string longName;   // its long_name
  std::string units;      // its units
  std::string frameAxis;  // the dimension a stack's frames go along: "time (days since 2000-01-01)"
  // The cells' size and positions where the file gives them (a WCS,
  // coordinate variables, resolution tags); not sized otherwise.
  CELL_GEOMETRY geometry;
  // Set when that dimension is spatial, a volume's depth rather than a
  // stack's frames, and why: "depth (positive down)", "z"
  std::string depthAxis;
};

struct LOADED_FIELD {
  FIELD_2D cells;
  FIELD_FILE_INFO info;
};

// Sees a field's rows as a reader fills them, so that a caller can work on
// rows while they are still in the reading core's cache. Formats that read in
// bands of rows call it (a C-order NumPy array on disk); the others never do,
// so a caller must do its work for rows it was not shown.
class FIELD_ROWS_OBSERVER {
 public:
  virtual ~FIELD_ROWS_OBSERVER() = default;
  // Once, before any rows, with the field's size.
  virtual void sized(int xRes, int yRes) = 0;
  // Field rows [first, end) of `cells` hold the values they are read with.
  // Called from several threads at once, each with rows of its own; a read
  // that fails afterwards still fails.
  virtual void rowsRead(const FIELD_2D& cells, int first, int end) = 0;
};

struct FIELD_READ_OPTIONS {
  // What the caller will hold per cell once the field is read: the memory
  // check refuses a field whose cells times this do not fit the memory free.
  long long bytesPerCell = 8;
  // The frame of a stack to read, from 0; a file of one field has frame 0.
  int frame = 0;
  // Shown the rows as they are read, where the format reads in bands.
  FIELD_ROWS_OBSERVER* rowsObserver = nullptr;
  // Whether a 4-D array (T, D, H, W) is read, as the T * D planes of a stack
  // of volumes (FIELD_FILE_INFO::volumeDepth), rather than refused. Only a
  // NumPy array (a .npy, a .npz member) can be: the other formats address
  // frames of 3-D datasets alone. VOLUME_FILE.h reads such stacks.
  bool volumeStacks = false;
};

// A file's layout without its cells: the size of a frame and how many.
struct FIELD_FILE_LAYOUT {
  int width = 0;
  int height = 0;
  FIELD_FILE_INFO info;  // info.frames frames of width x height
};

// Reads `fileName` (a file, or a folder of a format kept as one: a Zarr
// store); a name of the form FILE:PATH where FILE exists and the whole name
// does not names the part PATH of FILE (a dataset of an HDF5 file, an
// array of a Zarr group). The message starts " Cannot read <name>: ".
bool readFieldFile(const std::string& fileName, LOADED_FIELD& out, std::string& error,
                   const FIELD_READ_OPTIONS& options = FIELD_READ_OPTIONS());

// The formats readFieldFile reads, as help texts and messages list them:
// "PNG, JPEG, raw field", then those a library added (addScientificFormats:
// "NumPy .npy/.npz, TIFF, FITS, HDF5, netCDF (...), Zarr v2/v3"). A file of
// none of them is refused with this list.
std::string readableFormats();

// Says what `fileName` holds, reading as little of it as its format allows
// (a header; formats that cannot tell without reading read the file); the
// message as readFieldFile's. Of the options, only volumeStacks counts.
bool describeFieldFile(const std::string& fileName, FIELD_FILE_LAYOUT& layout, std::string& error,
                       const FIELD_READ_OPTIONS& options = FIELD_READ_OPTIONS());

// Reads a PNG and nothing else, as readFieldFile reads one. With expectedX
// and expectedY >= 0, a picture of another size is refused before its pixels
// are decoded ("W x H pixels, but the field is X x Y"). The message names
// the file after `what` (" Cannot read the mask <name>: ...").
bool readPngFile(const std::string& fileName, const std::string& what, int expectedX, int expectedY,
                 LOADED_FIELD& out, std::string& error);

// The memory check: false with the reason when width x height cells do not
// fit a signed 32-bit count, or when bytesPerCell bytes for each do not fit
// availableBytes (-1: unknown, not checked).
bool fieldSizeFits(long long width, long long height, long long bytesPerCell,
                   long long availableBytes, std::string& reason);

#endif

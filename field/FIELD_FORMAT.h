// FIELD_FORMAT: one file format behind readFieldFile (FIELD_FILE.h). A
// format says whether a file is its own from the file's first bytes, then
// reads it: it checks every size the header gives before it allocates
// (checkFieldSize), and fills the field and what it read only when the whole
// file was read. Formats added with addFieldFormat are asked first, in the
// order added, then the built-in PNG and JPEG; the raw field file, which has
// no signature, is the last resort.
#ifndef FIELD_FORMAT_H
#define FIELD_FORMAT_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "FIELD_FILE.h"

struct FIELD_FILE_REQUEST {
  std::string fileName;   // the file (or folder) on disk
  std::string part;       // what followed "FILE:" in the name given, else ""
  FILE* file = nullptr;   // open for reading, at offset 0 (null for a folder)
  long long length = -1;  // its length in bytes, -1 when unknown
  long long bytesPerCell = 8;
  int frame = 0;                                // the frame of a stack to read
  FIELD_ROWS_OBSERVER* rowsObserver = nullptr;  // see FIELD_READ_OPTIONS
  bool volumeStacks = false;                    // see FIELD_READ_OPTIONS
};

class FIELD_FORMAT {
 public:
  virtual ~FIELD_FORMAT() = default;
  // How messages name the kind, with its article: "a PNG", "a NumPy array".
  virtual std::string article() const = 0;
  // True when the file's first `length` bytes (up to kFieldFileHeadBytes)
  // are this format's.
  virtual bool identifies(const unsigned char* head, size_t length) const = 0;
  // True when the folder `folder` is this format's, for a format whose
  // files are folders (a Zarr store); the request then has no file open
  // (file null, length -1) and request.fileName names the folder.
  virtual bool identifiesFolder(const std::string& folder) const {
    (void)folder;
    return false;
  }
  // False with the reason (the caller names the file), `out` untouched.
  // Reads frame request.frame (a format of single fields refuses any other
  // than 0) and sets out.info.frames.
  virtual bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
                    std::string& reason) const = 0;
  // The layout without the cells. This default reads frame 0 whole: formats
  // whose header tells the size say it from the header instead.
  virtual bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                        std::string& reason) const;
};

const size_t kFieldFileHeadBytes = 512;

// The format must live as long as the process reads files; adding one
// twice adds it once.
void addFieldFormat(const FIELD_FORMAT& format);
// Names formats added for readableFormats (FIELD_FILE.h), after those before
// ("NumPy .npy/.npz, TIFF"); the same names twice are added once.
void addReadableFormatNames(const std::string& names);

// A size a hostile header makes, which can pass 2^63, in decimal for a
// message.
std::string decimalText(unsigned __int128 value);

// "it holds 4 frames, and frame 9 is not one of them (frames count from 0)":
// the reason a frame outside a file's frames is refused with.
std::string frameOutsideReason(long long frames, long long frame);

// fieldSizeFits against the memory free now (/proc/meminfo).
bool checkFieldSize(long long width, long long height, long long bytesPerCell, std::string& reason);

#endif

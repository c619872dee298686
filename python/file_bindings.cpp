// fieldviewer.read and fieldviewer.write: the field library's reader of
// every kind of field file, and its writers (PNG, raw field) with the
// formats library's (.npy, .tif, .fits), through OUTPUT_BATCH so a failed
// write leaves no file and an earlier one as it was.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "FIELD_FILE.h"
#include "HDF5_WRITER.h"
#include "NPY_FORMAT.h"
#include "NPZ_WRITER.h"
#include "FILE_ARRAY_ORDER.h"
#include "LIBRARY_LOCK.h"
#include "OUTPUT_FILES.h"
#include "PNG_WRITER.h"
#include "PYTHON_ERRORS.h"
#include "RAW_FIELD_WRITER.h"
#include "SCIENTIFIC_FORMATS.h"

namespace py = pybind11;

namespace {

// One frame of the file into rows [row0, row0 + H) of a C-ordered array.
bool readFrameInto(const std::string& fileName, int frame, int width, int height, float* target,
                   std::string& error, FIELD_FILE_INFO* info = nullptr) {
  LOADED_FIELD loaded;
  FIELD_READ_OPTIONS options;
  // Four bytes for a float32 cell as loaded and four for its copy in the target make the 8.
  options.bytesPerCell = 8;  // the cells, then the array they go into
  options.frame = frame;
  if (!readFieldFile(fileName, loaded, error, options)) {
    return false;
  }
  // The target is a bare pointer with room for width x height cells per frame, so a frame of
  // another size has to be refused before the copy: a larger one would run into the next frame's
  // slot or past the end of the array.
  if (loaded.cells.xRes() != width || loaded.cells.yRes() != height) {
    error = " Cannot read " + fileName + ": its frame " + std::to_string(frame) + " is " +
            std::to_string(loaded.cells.xRes()) + " x " + std::to_string(loaded.cells.yRes()) +
            ", not " + std::to_string(width) + " x " + std::to_string(height) + " as frame 0";
    return false;
  }
  copyInFileOrder(loaded.cells, fileArrayOrderOf(loaded.info), target);
  // The caller passes null for the frames after the first, so a stack is described by its frame 0.
  if (info != nullptr) {
    *info = loaded.info;
  }
  return true;
}

// The py::object around the string gives both branches of the conditional one type; a str and a
// None wrapper have none in common.
py::object textOrNone(const std::string& text) {
  return text.empty() ? py::none() : py::object(py::str(text));
}

// read(..., meta=True)'s dict: the cells' size as radial_profile takes it,
// (dx, dy), with its unit and where it came from, and what the reader
// applied to the stored values.
py::dict metaOf(const FIELD_FILE_INFO& info) {
  const CELL_GEOMETRY& g = info.geometry;
  py::dict meta;
  // Without a known size, the three keys that describe it are None together. With one, cell_units
  // stays a string even when empty, so "" means a size without a named unit, while an empty source
  // turns into None.
  meta["cell_size"] = g.sized ? py::object(py::make_tuple(g.dx, g.dy)) : py::none();
  meta["cell_units"] = g.sized ? py::object(py::str(g.unit)) : py::none();
  meta["cell_size_from"] = g.sized ? textOrNone(g.source) : py::none();
  meta["cell_size_refused"] = textOrNone(g.refused);
  meta["applied"] = textOrNone(info.scaling);
  meta["units"] = textOrNone(info.units);
  meta["format"] = textOrNone(info.format);
  return meta;
}

// Works in two passes: the file is described first, so that the frame number and the memory can be
// checked and one array allocated, then each frame is read straight into its slot. Python objects
// are handled between the two stretches that run without the GIL, not inside them.
py::object readField(const py::object& path, const py::object& frame, bool meta) {
  const std::string fileName = fileNameOf(path);
  int chosen = -1;  // every frame
  if (!frame.is_none()) {
    const long long asked = frame.cast<long long>();
    // The number is taken as 64 bits and checked before it is narrowed. Cast directly to int,
    // 4294967296 would typically wrap to 0 and quietly return the first frame.
    if (asked < 0 || asked > INT_MAX) {
      throw py::value_error("frame " + std::to_string(asked) + " of " + fileName +
                            ": frames count from 0");
    }
    chosen = static_cast<int>(asked);
  }
  FIELD_FILE_LAYOUT layout;
  std::string error;
  bool ok;
  {
    // Inside this block only C++ values are touched. The error is carried out as a string and
    // raised after the closing brace, once the GIL is held again.
    py::gil_scoped_release release;
    ok = describeFieldFile(fileName, layout, error);
  }
  if (!ok) {
    raiseFileError(error, fileName);
  }
  // A file of 3 frames accepts 0, 1 and 2. The -1 that stands for every frame passes this test
  // too.
  if (chosen >= layout.info.frames) {
    throw py::value_error("frame " + std::to_string(chosen) + " of " + fileName + ": it holds " +
                          std::to_string(layout.info.frames) + " frame(s), counted from 0");
  }
  const int width = layout.width;
  const int height = layout.height;
  // A file of one frame gives (H, W) even when no frame was asked for; the leading axis appears
  // for two frames or more.
  const bool stack = chosen < 0 && layout.info.frames > 1;
  const int frames = stack ? layout.info.frames : 1;
  // The cast on the first factor makes the whole product 128 bits wide. Three int factors and the
  // 4 stay below 2^95, so it cannot overflow, whatever sizes a file header claims. Three frames of
  // 2000 x 1000 come to 24,000,000 bytes.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(frames) * width * height * 4;
  // Clamping to LLONG_MAX keeps an enormous size enormous; a plain narrowing could turn it
  // negative or small and let it through. The check comes before the allocation it guards.
  checkMemory(static_cast<long long>(std::min<unsigned __int128>(bytes, LLONG_MAX)));
  py::array_t<float> out =
      stack
          ? py::array_t<float>({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(height),
                                static_cast<py::ssize_t>(width)})
          : newArray<float>(height, width);
  // Fetched while the GIL is held; the loop then writes through the raw pointer, and out keeps the
  // memory alive meanwhile.
  float* target = out.mutable_data();
  FIELD_FILE_INFO info;
  {
    py::gil_scoped_release release;
    ok = true;
    // Stops at the first frame that fails. The error raised below then discards the whole array,
    // so a half-filled stack does not reach the caller.
    for (int t = 0; ok && t < frames; t++) {
      // For a single field t stays 0, so the cells land at the start of the array whichever frame
      // was chosen, and max turns the -1 of "no frame asked" into frame 0. In a stack of 4 x 3
      // frames, frame 2 starts at cell 2 * 4 * 3 = 24; the offset is computed in 64 bits because
      // large stacks exceed an int.
      ok = readFrameInto(fileName, stack ? t : std::max(chosen, 0), width, height,
                         target + static_cast<long long>(t) * width * height, error,
                         t == 0 ? &info : nullptr);
    }
  }
  if (!ok) {
    raiseFileError(error, fileName);
  }
  if (meta) {
    return py::make_tuple(std::move(out), metaOf(info));
  }
  return std::move(out);
}

// Gives "tif" for "runs/A.TIF", and an empty string for a name without a dot or one ending in a
// dot.
std::string lowerExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  // A slash after the last dot means the dot belongs to a folder: "runs.v2/out" has no extension.
  if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
    return "";
  }
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) {
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the unsigned char step.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

// "out.npy" gives ".", "/out.npy" gives "/" and "runs/out.npy" gives "runs". The root needs its
// own case because the text before its slash is empty, which stat would not find.
std::string folderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
}

// Settles the format from the name, checks the array, then picks one writer closure for that
// format. Building the closure writes nothing; the file is touched through the batch at the end.
void writeField(const py::object& path, const py::handle& value) {
  const std::string fileName = fileNameOf(path);
  DATA_FILE_KIND dataKind = DATA_FILE_KIND::NPY;
  const std::string extension = lowerExtension(fileName);
  // .npz and HDF5 hold float32 arrays as .npy does, row 0 first
  const bool archive = extension == "npz" || extension == "h5" || extension == "hdf5";
  // dataFileKindOf stands first so that it is called for every name and can fill dataKind. From
  // here on data is true for the archives as well, which the order of the branches below depends
  // on.
  const bool data = dataFileKindOf(fileName, dataKind) || archive;
  if (!data && extension != "png" && extension != "field") {
    throw py::value_error("cannot tell the format of " + fileName +
                          " by its name: it must end in .npy, .npz, .tif, .tiff, .fits, .fit, "
                          ".fts, .h5, .hdf5, .png or .field");
  }
  // Done while the GIL is still held, because value is a Python object; the code that runs without
  // the GIL reads cells instead.
  const ARRAY_CELLS cells = checkedCells(value, "a", data);
  // the array's row 0 is the file's first row, as its reader gives it back:
  // a FITS file's first row is the field's row 0, the others' its last
  const bool rowsFlipped = !(data && dataKind == DATA_FILE_KIND::FITS);
  struct stat status;
  const std::string folder = folderOf(fileName);
  // Looked at ahead of the write so that a missing folder is reported under the folder's own name
  // rather than the file's.
  if (::stat(folder.c_str(), &status) != 0) {
    raiseFileError("Cannot write " + fileName + ": no folder " + folder, folder);
  }
  FILE_WRITER writer;
  // Declared outside the block because the single-field writers capture it by reference and run
  // later, from the batch.
  FIELD_2D field;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    // The .npz and HDF5 writers hold this by reference, so it has to live in the same block as the
    // batch that runs them.
    const FRAME_SOURCE frameOf = [&](int t, FIELD_2D& out, std::string&) {
      cells.copyFrame(t, out, rowsFlipped);
      return true;
    };
    const bool stack = cells.frames > 1;
    // The archive kinds must be tested before the data branches. Since data is true for them too,
    // a .npz or .h5 name would otherwise be written as whatever dataKind holds.
    if (extension == "npz") {
      // one member, as np.savez names an array given alone
      writer = [&](FILE* file, std::string& reason) {
        return writeNpz(
            file, "arr_0.npy",
            [&](FILE* member, std::string& why) {
              if (stack) {
                return writeNpyFrames(member, cells.frames, frameOf, why);
              }
              // A single field is copied when the member is written, and its memory is released as
              // soon as this returns.
              FIELD_2D frame;
              frameOf(0, frame, why);
              return writeNpy(member, frame, why);
            },
            reason);
      };
    } else if (archive) {
      writer = [&](FILE* file, std::string& reason) {
        // Passing stack beside the frame count lets the dataset be (H, W) for one field and (T, H,
        // W) for several.
        return writeHdf5(file, cells.frames, stack, frameOf, reason);
      };
    } else if (data && stack) {
      // a stack, one frame at a time: (T, H, W) .npy, a page a frame, a cube
      writer = [&](FILE* file, std::string& reason) {
        return writeDataFrames(
            file, dataKind, cells.frames,
            [&](int t, FIELD_2D& out, std::string&) {
              cells.copyFrame(t, out, rowsFlipped);
              return true;
            },
            reason);
      };
    } else if (data) {
      cells.copyFrame(0, field, rowsFlipped);
      writer = [&](FILE* file, std::string& reason) {
        return writeDataFile(file, dataKind, field, reason);
      };
    } else if (extension == "png") {
      // Pictures and the raw field leave out rowsFlipped and take copyFrame's default row order,
      // and they write frame 0 alone.
      cells.copyFrame(0, field);
      writer = [&](FILE* file, std::string& reason) { return writeGreyPng(file, field, reason); };
    } else {
      cells.copyFrame(0, field);
      writer = [&](FILE* file, std::string& reason) { return writeRawField(file, field, reason); };
    }
    OUTPUT_BATCH batch;
    // The commit is reached only if add succeeded; either failure leaves its reason in error,
    // which is raised after the block, with the GIL held again.
    ok = batch.add(fileName, writer, error) && batch.commit(error);
  }
  if (!ok) {
    raiseOSError(error, fileName);
  }
}

}  // namespace

void bindFiles(py::module_& module) {
  // Runs during import, before _read or _write exists to be called.
  addScientificFormats();
  // Everything after path is keyword-only, here as in the public wrapper, so read("a.npy", 3) is a
  // TypeError rather than a request for frame 3.
  module.def("_read", &readField, py::arg("path"), py::kw_only(), py::arg("frame") = py::none(),
             py::arg("meta") = false,
             R"(Returns a float32 ndarray (H, W), or (T, H, W) for a stack; with meta=True
the pair (array, meta), meta a dict:
  cell_size          (dx, dy), the size of a cell as radial_profile's cell_size
                     takes it (dx along a row, the last axis), where the file gives one (a FITS WCS's CDELT or
                     CD, evenly spaced netCDF/HDF5 coordinates with units, TIFF
                     resolution tags or OME-XML PhysicalSizeX/Y, a .npy's
                     NAME.npy.cells sidecar); None otherwise
  cell_units         its unit ("km", "um", "deg"; "" when the file names none)
  cell_size_from     where it came from ("netCDF coordinates x, y", ...)
  cell_size_refused  why coordinates the file gives yield no cell size
                     (unevenly spaced ones, say), else None
  applied            what was applied to the stored values ("BSCALE 2, BZERO
                     32768", "scale_factor 0.01 applied", "none", ...)
  units              the values' own units (a netCDF variable's), else None
  format             the format read ("FITS", "netCDF-4", "TIFF", ...)

Reads a field file of any kind the libraries know, recognised by its content:
PNG (any colour type and depth: value / 255, or / 65535 for 16 bits; colour
pixels the mean of their channels), JPEG, the raw field file (.field: two
native ints W, H, then W * H doubles, bottom row first), NumPy .npy and .npz,
TIFF, FITS, HDF5 ("file.h5:/path/to/dataset" names a dataset) and Zarr v2.

Data files give the array their own readers give: np.load for .npy and .npz,
tifffile for TIFF (orientation tags left aside, as tifffile leaves them),
astropy for FITS (whose first row is the bottom of the picture), h5py for
HDF5, zarr for Zarr; row 0 is the file's first row. Pictures (PNG, JPEG) and
the raw field give row 0 the top row of the picture (the field library's last
row). NaN and infinite cells are kept; a file with no finite cell is refused.
NumPy .npz ("file.npz:name" names an array) and Zarr folders ("store.zarr:path"
names an array of a group; an OME-Zarr image gives its level 0) are read too.
A stack (a 3-D .npy or HDF5 dataset, a multi-page TIFF, a FITS cube) gives
(T, H, W) with frame=None, and its frame K (from 0) as (H, W) with frame=K;
a file of one field gives (H, W) (frame=0 too).

Raises FileNotFoundError for a missing file, OSError with the reader's message
(naming the file) for one that cannot be read.)");
  module.def("_write", &writeField, py::arg("path"), py::arg("a"),
             R"(Writes the (H, W) array a, row 0 the top of the picture, in the format its
name asks for; a (T, H, W) stack goes to .npy (one 3-D array), TIFF (a page a
frame) or FITS (a cube):
  .npy, .tif/.tiff, .fits/.fit/.fts  the values as float32, row 0 the file's
                                     first row (as np.load, tifffile and astropy
                                     read it back; FITS puts it at the bottom)
  .npz    the same float32 array as the archive's one member arr_0 (stored,
          as np.savez writes it: np.load(path)["arr_0"]); under 4 GiB
  .h5/.hdf5  the float32 dataset "data", (H, W) or (T, H, W), row 0 first
          (h5py's f["data"][...]); the file is made in memory, then written
  .png    8-bit grey, byte = value * 255 truncated and clamped to 0..255
          (values 0..1 as bytes, as FIELD_2D::writePNG does)
  .field  the raw field file of FIELD_2D::write (doubles)
The cells go through float32 first. The file is written beside its target and
renamed over it when complete, so a failed write leaves no file behind.

Raises ValueError for a name of no known kind or a wrong array, FileNotFoundError
for a missing folder, OSError with the writer's message otherwise.)");
}

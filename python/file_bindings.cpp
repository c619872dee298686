// fieldviewer.read and fieldviewer.write: the field library's reader of
// every kind of field file, and its writers (PNG, raw field) with the
// formats library's (.npy, .tif, .fits), through OUTPUT_BATCH so a failed
// write leaves no file and an earlier one as it was.
#include <sys/stat.h>

#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "FIELD_FILE.h"
#include "OUTPUT_FILES.h"
#include "PNG_WRITER.h"
#include "PYTHON_ERRORS.h"
#include "RAW_FIELD_WRITER.h"
#include "SCIENTIFIC_FORMATS.h"

namespace py = pybind11;

namespace {

py::array_t<float> readField(const py::object& path, const py::object& frame) {
  const std::string fileName = fileNameOf(path);
  if (!frame.is_none() && frame.cast<long long>() != 0) {
    throw py::value_error("frame " + py::str(frame).cast<std::string>() + " of " + fileName +
                          ": the readers give one frame per file (frame 0)");
  }
  LOADED_FIELD loaded;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    FIELD_READ_OPTIONS options;
    options.bytesPerCell = 8;  // the cells, then the array they go into
    ok = readFieldFile(fileName, loaded, error, options);
  }
  if (!ok) {
    raiseFileError(error, fileName);
  }
  const FIELD_2D& cells = loaded.cells;
  py::array_t<float> out = newArray<float>(cells.yRes(), cells.xRes());
  float* target = out.mutable_data();
  {
    py::gil_scoped_release release;
    copyFlipped(cells.data(), cells.xRes(), cells.yRes(), target);
  }
  return out;
}

std::string lowerExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
    return "";
  }
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

std::string folderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
}

void writeField(const py::object& path, const py::handle& value) {
  const std::string fileName = fileNameOf(path);
  DATA_FILE_KIND dataKind = DATA_FILE_KIND::NPY;
  const bool data = dataFileKindOf(fileName, dataKind);
  const std::string extension = lowerExtension(fileName);
  if (!data && extension != "png" && extension != "field") {
    throw py::value_error("cannot tell the format of " + fileName +
                          " by its name: it must end in .npy, .tif, .tiff, .fits, .fit, .fts, "
                          ".png or .field");
  }
  const ARRAY_CELLS cells = checkedCells(value, "a", false);
  struct stat status;
  const std::string folder = folderOf(fileName);
  if (::stat(folder.c_str(), &status) != 0) {
    raiseFileError("Cannot write " + fileName + ": no folder " + folder, folder);
  }
  FILE_WRITER writer;
  FIELD_2D field;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    cells.copyFrame(0, field);
    if (data) {
      writer = [&](FILE* file, std::string& reason) {
        return writeDataFile(file, dataKind, field, reason);
      };
    } else if (extension == "png") {
      writer = [&](FILE* file, std::string& reason) { return writeGreyPng(file, field, reason); };
    } else {
      writer = [&](FILE* file, std::string& reason) { return writeRawField(file, field, reason); };
    }
    OUTPUT_BATCH batch;
    ok = batch.add(fileName, writer, error) && batch.commit(error);
  }
  if (!ok) {
    raiseOSError(error, fileName);
  }
}

}  // namespace

void bindFiles(py::module_& module) {
  addScientificFormats();
  module.def("_read", &readField, py::arg("path"), py::kw_only(), py::arg("frame") = py::none(),
             R"(Returns a float32 ndarray (H, W).

Reads a field file of any kind the libraries know, recognised by its content:
PNG (any colour type and depth: value / 255, or / 65535 for 16 bits; colour
pixels the mean of their channels), JPEG, the raw field file (.field: two
native ints W, H, then W * H doubles, bottom row first), NumPy .npy, TIFF,
FITS and HDF5 ("file.h5:/path/to/dataset" names a dataset).

Row 0 of the array is the top row of the picture (the field library's last
row). NaN and infinite cells are kept; a file with no finite cell is refused.
frame: None or 0 (one frame per file).

Raises FileNotFoundError for a missing file, OSError with the reader's message
(naming the file) for one that cannot be read.)");
  module.def("_write", &writeField, py::arg("path"), py::arg("a"),
             R"(Writes the (H, W) array a, row 0 the top of the picture, in the format its
name asks for:
  .npy, .tif/.tiff, .fits/.fit/.fts  the values as float32 (FITS keeps its own
                                     orientation: its first row is the bottom)
  .png    8-bit grey, byte = value * 255 truncated and clamped to 0..255
          (values 0..1 as bytes, as FIELD_2D::writePNG does)
  .field  the raw field file of FIELD_2D::write (doubles)
The cells go through float32 first. The file is written beside its target and
renamed over it when complete, so a failed write leaves no file behind.

Raises ValueError for a name of no known kind or a wrong array, FileNotFoundError
for a missing folder, OSError with the writer's message otherwise.)");
}

/*
 * Finds the coordinates of a dataset's last two dimensions and passes them to coordinateGeometry.
 * hdf5ScaleGeometry calls scaleOf for each of the two, which walks the attached scales through
 * takeScale until takeValues accepts one. Only when neither dimension yields values does
 * namedCoordinates try the datasets listed in the coordinates attribute. Throughout, an
 * AXIS_COORDINATE with empty values means nothing was found, and the fallback and the matching of
 * names both rest on that.
 */
#include "HDF5_SCALES.h"

#include <algorithm>
#include <string>
#include <vector>

#include <H5DSpublic.h>

#include "CF_COORDINATES.h"

namespace {

// A text attribute of an object, fixed or variable length; "" when absent.
std::string textAttribute(hid_t object, const char* name) {
  if (H5Aexists(object, name) <= 0) {
    return "";
  }
  std::string text;
  const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
  if (attribute < 0) {
    return "";
  }
  const hid_t type = H5Aget_type(attribute);
  if (type >= 0 && H5Tget_class(type) == H5T_STRING) {
    // For a variable-length string libhdf5 allocates the text and stores a pointer to it, so the
    // copy must be taken before H5free_memory gives it back.
    if (H5Tis_variable_str(type) > 0) {
      char* value = nullptr;
      const hid_t memory = H5Tcopy(H5T_C_S1);
      H5Tset_size(memory, H5T_VARIABLE);
      // h5py writes UTF-8, which HDF5 does not convert to ASCII
      H5Tset_cset(memory, H5Tget_cset(type));
      if (H5Aread(attribute, memory, &value) >= 0 && value != nullptr) {
        text = value;
        H5free_memory(value);
      }
      H5Tclose(memory);
    } else {
      const size_t size = H5Tget_size(type);
      // A fixed-length string may fill its size with no terminator: 7 bytes of "degrees" are read
      // into 8, and the spare zero ends the text. Sizes of 64 KiB and up are left as "".
      if (size > 0 && size < (1 << 16)) {
        std::vector<char> value(size + 1, '\0');
        if (H5Aread(attribute, type, value.data()) >= 0) {
          text = value.data();
        }
      }
    }
  }
  if (type >= 0) {
    H5Tclose(type);
  }
  H5Aclose(attribute);
  return text;
}

// The 1-D numbers of `scale` with its units, named; false when it holds
// something else.
bool takeValues(hid_t scale, AXIS_COORDINATE& axis) {
  const hid_t space = H5Dget_space(scale);
  hsize_t length = 0;
  // The rank is tested before the extent is read because `length` has room for one dimension only.
  const bool oneD = space >= 0 && H5Sget_simple_extent_ndims(space) == 1 &&
                    H5Sget_simple_extent_dims(space, &length, nullptr) == 1;
  if (space >= 0) {
    H5Sclose(space);
  }
  const hid_t type = H5Dget_type(scale);
  const H5T_class_t kind = type >= 0 ? H5Tget_class(type) : H5T_NO_CLASS;
  if (type >= 0) {
    H5Tclose(type);
  }
  if (!oneD || length > (1ULL << 31) || (kind != H5T_INTEGER && kind != H5T_FLOAT)) {
    return false;
  }
  std::vector<double> values(static_cast<size_t>(length));
  // A scale of length 0 skips the read and still returns true, with empty values, which callers
  // then see as no coordinate.
  if (length > 0 &&
      H5Dread(scale, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
    return false;
  }
  char name[256] = {0};
  // A scale without a name of its own goes by its path in the file, cut after the last slash:
  // "/grid/lat" becomes "lat".
  if (H5DSget_scale_name(scale, name, sizeof(name)) <= 0 || name[0] == '\0') {
    H5Iget_name(scale, name, sizeof(name));
  }
  std::string text = name;
  text = text.substr(text.find_last_of('/') == std::string::npos ? 0 : text.find_last_of('/') + 1);
  axis.name = text.empty() ? "scale" : text;
  axis.units = textAttribute(scale, "units");
  axis.values = std::move(values);
  return true;
}

// H5DSiterate_scales stops at a positive return and goes on to the next scale at 0.
herr_t takeScale(hid_t, unsigned, hid_t scale, void* data) {
  // the first scale of numbers is the dimension's coordinate
  return takeValues(scale, *static_cast<AXIS_COORDINATE*>(data)) ? 1 : 0;
}

// CF's coordinates attribute, "y x": the datasets it names beside this
// one, the one as long as a row for the columns and the one as long as a
// column for the rows.
void namedCoordinates(hid_t dataset, hsize_t width, hsize_t height, AXIS_COORDINATE& columns,
                      AXIS_COORDINATE& rows) {
  const std::string names = textAttribute(dataset, "coordinates");
  if (names.empty()) {
    return;
  }
  char path[1024] = {0};
  H5Iget_name(dataset, path, sizeof(path));
  std::string group = path;
  // Relative names are looked up in the dataset's own group: "/grid/t" leaves "/grid/", and "/t"
  // leaves "/".
  group = group.substr(0, group.find_last_of('/') + 1);
  const hid_t file = H5Iget_file_id(dataset);
  size_t at = 0;
  while (at < names.size()) {
    // The last name has no space after it, so the npos is brought down to the string's length;
    // `at` then lands one past the end and the loop stops.
    const size_t end = std::min(names.find(' ', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) {
      continue;
    }
    const std::string where = name[0] == '/' ? name : group + name;
    if (H5Lexists(file, where.c_str(), H5P_DEFAULT) <= 0) {
      continue;
    }
    const hid_t coordinate = H5Dopen2(file, where.c_str(), H5P_DEFAULT);
    if (coordinate < 0) {
      continue;
    }
    AXIS_COORDINATE axis;
    if (takeValues(coordinate, axis)) {
      axis.name =
          name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
      // a square field's names come rows first, as CF lists them
      const bool row = axis.values.size() == height && rows.values.empty() &&
                       (width != height || columns.values.empty());
      // With 100 x 100 cells and "y x", y fits both axes and goes to the rows; x finds the rows
      // taken and goes to the columns. An axis once filled is not replaced by a later name.
      if (row) {
        rows = axis;
      } else if (axis.values.size() == width && columns.values.empty()) {
        columns = axis;
      }
    }
    H5Dclose(coordinate);
  }
  H5Fclose(file);
}

AXIS_COORDINATE scaleOf(hid_t dataset, unsigned dimension) {
  AXIS_COORDINATE axis;
  if (H5DSget_num_scales(dataset, dimension) > 0) {
    H5DSiterate_scales(dataset, dimension, nullptr, takeScale, &axis);
  }
  // Probing a dimension without scales can leave entries on the HDF5 error stack; they are dropped
  // here, as that is an ordinary outcome.
  H5Eclear2(H5E_DEFAULT);
  return axis;
}

}  // namespace

CELL_GEOMETRY hdf5ScaleGeometry(hid_t dataset, int rank, hsize_t width, hsize_t height) {
  if (rank < 2) {
    return CELL_GEOMETRY();
  }
  // For (T, H, W) the columns are dimension 2 and the rows dimension 1. The early return for ranks
  // under 2 keeps these indices from going negative before the cast to unsigned.
  AXIS_COORDINATE columns = scaleOf(dataset, static_cast<unsigned>(rank - 1));
  AXIS_COORDINATE rows = scaleOf(dataset, static_cast<unsigned>(rank - 2));
  if (columns.values.empty() && rows.values.empty()) {
    namedCoordinates(dataset, width, height, columns, rows);
    H5Eclear2(H5E_DEFAULT);
    return coordinateGeometry(columns, rows, "HDF5 coordinates");
  }
  return coordinateGeometry(columns, rows, "HDF5 dimension scales");
}

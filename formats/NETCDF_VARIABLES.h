// What an open netCDF file holds, through libnetcdf: its variables in every
// group with their types and dimensions, the variable a request names (or
// the file's one data variable of two or more dimensions: coordinate
// variables, and those another variable names as its coordinates, bounds,
// climatology or cell measures, are not data), a variable's attributes as
// the CF decoding takes them, and which of its dimensions is time. Internal
// to the netCDF reader; called in its forked child.
#ifndef NETCDF_VARIABLES_H
#define NETCDF_VARIABLES_H

#include <string>
#include <vector>

#include <netcdf.h>

#include "CF_COORDINATES.h"
#include "CF_DECODING.h"

struct NC_DIMENSION {
  int id = 0;
  std::string name;
  unsigned long long length = 0;
};

struct NC_VARIABLE {
  int group = 0;  // the ncid of its group
  int id = 0;
  std::string path;         // "sst" in the root group, "/ocean/sst" in a group
  std::string datasetPath;  // its HDF5 dataset in a netCDF-4 file: "/sst", "/ocean/sst"
  nc_type type = NC_NAT;
  std::vector<NC_DIMENSION> dimensions;
  bool data = false;  // numbers, not a coordinate of another variable
};

// The libnetcdf status in words: "NetCDF: Unknown file format".
std::string netcdfError(int status);

// The variable `part` names ("sst", "/sst", "/ocean/sst"), or with an
// empty part the file's one data variable of two or more dimensions; false
// with the reason (naming what the file holds) otherwise. `fileName` is
// used in the advice to name one.
bool chooseVariable(int ncid, const std::string& part, const std::string& fileName,
                    NC_VARIABLE& chosen, std::string& reason);

// The kind of a variable's numbers; false with the words for what it holds
// instead ("strings", "characters", "compound values").
bool storedKindOf(int group, nc_type type, STORED_KIND& kind, std::string& instead);

// The attributes the CF decoding takes, and the variable's fill mode.
bool cfAttributesOf(const NC_VARIABLE& variable, STORED_KIND kind, CF_ATTRIBUTES& attributes,
                    std::string& reason);

// A text attribute of the variable, "" when it has none or it is not text.
std::string textAttribute(int group, int variable, const char* name);

// The index of the variable's time dimension (its coordinate variable's
// units "... since ...", or named time), -1 when none; `words` names it
// with its units.
int timeDimension(const NC_VARIABLE& variable, std::string& words);

// The coordinate variable of the variable's dimension k (1-D, numeric,
// named as the dimension, in its group or one above), its values and
// units; false when it has none.
bool coordinateOf(const NC_VARIABLE& variable, size_t k, AXIS_COORDINATE& coordinate);

// Why dimension `axis` of the variable is a spatial one, the depth of a
// volume, as CF names it: its name z, depth, level or lev, or its
// coordinate variable's attribute positive (up or down) or axis = "Z";
// "depth (positive down)". Empty when it is none of these.
std::string depthWords(const NC_VARIABLE& variable, int axis);

// "sst (time, lat, lon: 4 x 7 x 5)", "names (text)".
std::string variableText(const NC_VARIABLE& variable);

#endif

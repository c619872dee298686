// The catalogue walks the groups depth first (netCDF-4 only has more than
// the root), each group's variables in the order of their ids, with bounds
// on depth and count that a hostile file cannot push the walk past.
#include "NETCDF_VARIABLES.h"

#include <cstring>
#include <set>
#include <sstream>

namespace {

// The walk goes no deeper and lists no more variables than this.
const int kDeepestGroup = 32;
const size_t kMostVariables = 100000;
// An attribute of more numbers than this is taken for a broken one.
const size_t kMostAttributeValues = 1 << 16;

// Asks for the length first, then for the name into a string of that size. Any failure, an empty
// name or one longer than 65536 characters gives "/", so entryOf then spells the variable's paths
// as if it lay in the root group.
std::string groupPath(int group) {
  size_t length = 0;
  if (nc_inq_grpname_full(group, &length, nullptr) != NC_NOERR || length == 0 ||
      length > (1 << 16)) {
    return "/";
  }
  std::string path(length, '\0');
  if (nc_inq_grpname_full(group, &length, &path[0]) != NC_NOERR) {
    return "/";
  }
  // Cut at the first NUL, so no zero byte gets into the paths and messages built from this one.
  path.resize(std::strlen(path.c_str()));
  return path;
}

// Fills the entry from libnetcdf's answers and gives false as soon as one fails. The entry may by
// then be partly written, so a caller must not use it after false: walkGroup drops it, and
// chooseVariable goes on to a refusal.
bool entryOf(int group, int id, NC_VARIABLE& entry) {
  char name[NC_MAX_NAME + 1] = {0};
  int rank = 0;
  // The rank is tested here, before it becomes a vector's size: a negative one turned into size_t
  // would ask for an enormous allocation.
  if (nc_inq_varname(group, id, name) != NC_NOERR ||
      nc_inq_vartype(group, id, &entry.type) != NC_NOERR ||
      nc_inq_varndims(group, id, &rank) != NC_NOERR || rank < 0 || rank > NC_MAX_VAR_DIMS) {
    return false;
  }
  std::vector<int> ids(static_cast<size_t>(rank));
  if (rank > 0 && nc_inq_vardimid(group, id, ids.data()) != NC_NOERR) {
    return false;
  }
  entry.group = group;
  entry.id = id;
  entry.dimensions.clear();
  for (int dimension : ids) {
    NC_DIMENSION found;
    char dimensionName[NC_MAX_NAME + 1] = {0};
    size_t length = 0;
    if (nc_inq_dimname(group, dimension, dimensionName) != NC_NOERR ||
        nc_inq_dimlen(group, dimension, &length) != NC_NOERR) {
      return false;
    }
    // The id is kept beside the name because groups may reuse a dimension's name. The coordinate
    // search compares ids to tell whether a variable found by name runs along this very dimension.
    found.id = dimension;
    found.name = dimensionName;
    found.length = length;
    entry.dimensions.push_back(found);
  }
  // A root variable sst gets the path "sst" and the datasetPath "/sst"; in the group /ocean both
  // are "/ocean/sst". The first is for messages and for the user to type, the second always starts
  // with a slash.
  const std::string where = groupPath(group);
  entry.path = where == "/" ? std::string(name) : where + "/" + name;
  entry.datasetPath = (where == "/" ? "" : where) + "/" + name;
  STORED_KIND kind;
  std::string instead;
  // At this point data only means that the type is numeric. walkGroup lowers it further for
  // variables that others name as coordinates or bounds; an entry made directly by chooseVariable
  // keeps this first answer.
  entry.data = storedKindOf(group, entry.type, kind, instead);
  return true;
}

// The names a group's variables give as the coordinates, bounds,
// climatology or cell measures of another: those are not data.
std::set<std::string> namedByOthers(int group, const std::vector<int>& ids) {
  // The words are kept as written and later compared with bare variable names of the same group,
  // so a path such as /grid/lat matches nothing here. A missing attribute reads as empty text and
  // adds no word.
  std::set<std::string> names;
  for (int id : ids) {
    for (const char* attribute : {"coordinates", "bounds", "climatology", "cell_measures"}) {
      std::istringstream words(textAttribute(group, id, attribute));
      std::string word;
      while (words >> word) {
        // cell_measures reads "area: cell_area"
        if (word.back() != ':') {
          names.insert(word);
        }
      }
    }
  }
  return names;
}

// Appends this group's variables, then goes into its child groups. A group libnetcdf cannot list
// is skipped with all below it, without an error, so the catalogue may be shorter than the file.
// The root has depth 0; groups at depth 32 are still listed, but their children are not visited.
void walkGroup(int group, int depth, std::vector<NC_VARIABLE>& found) {
  int count = 0;
  if (nc_inq_varids(group, &count, nullptr) != NC_NOERR || count < 0) {
    return;
  }
  std::vector<int> ids(static_cast<size_t>(count));
  if (count > 0 && nc_inq_varids(group, &count, ids.data()) != NC_NOERR) {
    return;
  }
  // Gathered before the loop because a variable may be named by one with a later id: lat can come
  // before the sst whose coordinates attribute mentions it.
  const std::set<std::string> others = namedByOthers(group, ids);
  for (int id : ids) {
    NC_VARIABLE entry;
    if (found.size() >= kMostVariables) {
      return;
    }
    if (entryOf(group, id, entry)) {
      // For a root path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole
      // path is taken as the name.
      const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
      entry.data = entry.data && others.count(name) == 0;
      found.push_back(entry);
    }
  }
  int groups = 0;
  if (depth >= kDeepestGroup || nc_inq_grps(group, &groups, nullptr) != NC_NOERR || groups <= 0) {
    return;
  }
  std::vector<int> children(static_cast<size_t>(groups));
  if (nc_inq_grps(group, &groups, children.data()) != NC_NOERR) {
    return;
  }
  for (int child : children) {
    walkGroup(child, depth + 1, found);
  }
}

std::vector<NC_VARIABLE> variablesOf(int ncid) {
  std::vector<NC_VARIABLE> found;
  walkGroup(ncid, 0, found);
  return found;
}

// Dimensions are counted whatever their length, so a variable of shape 1 x 500 is a candidate too.
// Whether the shape makes a field is decided later, when the frames are planned.
bool isCandidate(const NC_VARIABLE& variable) {
  return variable.data && variable.dimensions.size() >= 2;
}

// "sst (...), u (...)", cut after a few dozen.
std::string listing(const std::vector<NC_VARIABLE>& variables) {
  // With 43 variables the text names 40 and ends in " and 3 more".
  const size_t shown = 40;
  std::string text;
  for (size_t i = 0; i < variables.size() && i < shown; i++) {
    text += (i > 0 ? ", " : "") + variableText(variables[i]);
  }
  if (variables.size() > shown) {
    text += " and " + std::to_string(variables.size() - shown) + " more";
  }
  return text;
}

std::string holdings(const std::vector<NC_VARIABLE>& variables) {
  return variables.empty() ? "the file holds no variable" : "the file holds " + listing(variables);
}

template <typename VALUE>
void appendNumbers(const std::vector<unsigned char>& bytes, std::vector<long double>& numbers) {
  // Copied with memcpy because a byte buffer promises no alignment for VALUE. Bytes left over at
  // the end that do not make a whole value are ignored.
  for (size_t at = 0; at + sizeof(VALUE) <= bytes.size(); at += sizeof(VALUE)) {
    VALUE value;
    std::memcpy(&value, bytes.data() + at, sizeof(VALUE));
    numbers.push_back(static_cast<long double>(value));
  }
}

// An attribute as the CF decoding takes it; false with the reason for one
// too long to be meant.
bool attributeOf(int group, int variable, const char* name, CF_ATTRIBUTE& attribute,
                 std::string& reason) {
  // Reset first, so an attribute the variable lacks comes back with present false and nothing
  // stale. Being absent is no error: the result is still true.
  attribute = CF_ATTRIBUTE();
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(group, variable, name, &type, &length) != NC_NOERR) {
    return true;
  }
  attribute.present = true;
  if (type == NC_CHAR || type == NC_STRING) {
    attribute.isText = true;
    attribute.text = textAttribute(group, variable, name);
    return true;
  }
  STORED_KIND kind;
  std::string instead;
  // An attribute of a user-defined type is passed on as text such as "(compound values)". It stays
  // present without numbers, so it is not mistaken for an absent one.
  if (!storedKindOf(group, type, kind, instead)) {
    attribute.isText = true;
    attribute.text = "(" + instead + ")";
    return true;
  }
  // Tested before the buffer is allocated: at 65536 values of 8 bytes it takes at most 512 KiB.
  if (length > kMostAttributeValues) {
    reason = "its attribute " + std::string(name) + " holds " + std::to_string(length) + " values";
    return false;
  }
  std::vector<unsigned char> bytes(length * storedBytes(kind));
  // nc_get_att delivers the values in the attribute's own type and the machine's byte order. The
  // buffer is therefore sized by kind, and the switch below must read each kind with a C type of
  // exactly that size.
  if (length > 0 && nc_get_att(group, variable, name, bytes.data()) != NC_NOERR) {
    reason = "its attribute " + std::string(name) + " cannot be read";
    return false;
  }
  attribute.kind = kind;
  switch (kind) {
    case STORED_KIND::INT8:
      appendNumbers<signed char>(bytes, attribute.numbers);
      break;
    case STORED_KIND::UINT8:
      appendNumbers<unsigned char>(bytes, attribute.numbers);
      break;
    case STORED_KIND::INT16:
      appendNumbers<short>(bytes, attribute.numbers);
      break;
    case STORED_KIND::UINT16:
      appendNumbers<unsigned short>(bytes, attribute.numbers);
      break;
    case STORED_KIND::INT32:
      appendNumbers<int>(bytes, attribute.numbers);
      break;
    case STORED_KIND::UINT32:
      appendNumbers<unsigned int>(bytes, attribute.numbers);
      break;
    case STORED_KIND::INT64:
      appendNumbers<long long>(bytes, attribute.numbers);
      break;
    case STORED_KIND::UINT64:
      appendNumbers<unsigned long long>(bytes, attribute.numbers);
      break;
    case STORED_KIND::FLOAT32:
      appendNumbers<float>(bytes, attribute.numbers);
      break;
    case STORED_KIND::FLOAT64:
      appendNumbers<double>(bytes, attribute.numbers);
      break;
  }
  return true;
}

// The variable of this name in the group or the nearest group above it.
bool findUpwards(int group, const std::string& name, int& where, int& id) {
  // nc_inq_varid looks in one group only, hence the climb. The root has no parent, which ends the
  // search with false. The 33 turns are enough to reach the root from the deepest group the walk
  // lists.
  for (int depth = 0; depth <= kDeepestGroup; depth++) {
    if (nc_inq_varid(group, name.c_str(), &id) == NC_NOERR) {
      where = group;
      return true;
    }
    int parent = 0;
    if (nc_inq_grp_parent(group, &parent) != NC_NOERR) {
      return false;
    }
    group = parent;
  }
  return false;
}

}  // namespace

// libnetcdf starts many of its own messages with "NetCDF: ", but passes system errors such as a
// missing file in the system's words. The prefix is added only where it is lacking, so it never
// appears twice.
std::string netcdfError(int status) {
  const std::string text = nc_strerror(status);
  return text.compare(0, 8, "NetCDF: ") == 0 ? text : "NetCDF: " + text;
}

// An attribute that is absent, unreadable, numeric or too long gives "", and the caller cannot
// tell these apart. Of an array of strings only the first is returned.
std::string textAttribute(int group, int variable, const char* name) {
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(group, variable, name, &type, &length) != NC_NOERR || length > (1 << 20)) {
    return "";
  }
  if (type == NC_CHAR) {
    std::string text(length, '\0');
    if (length > 0 && nc_get_att_text(group, variable, name, &text[0]) != NC_NOERR) {
      return "";
    }
    text.resize(std::strlen(text.c_str()));
    return text;
  }
  if (type == NC_STRING && length >= 1) {
    std::vector<char*> strings(length, nullptr);
    if (nc_get_att_string(group, variable, name, strings.data()) != NC_NOERR) {
      return "";
    }
    // The strings belong to libnetcdf's allocation and must go back through nc_free_string. The
    // first is copied before that call, since its pointer is dead afterwards.
    const std::string text = strings[0] != nullptr ? strings[0] : "";
    nc_free_string(length, strings.data());
    return text;
  }
  return "";
}

// Gives, for example, "sst (time, lat, lon: 12 x 180 x 360)", "crs (scalar)", or "station (n, len:
// 5 x 20, characters)" for a type that is not numeric.
std::string variableText(const NC_VARIABLE& variable) {
  STORED_KIND kind;
  std::string instead;
  const bool numbers = storedKindOf(variable.group, variable.type, kind, instead);
  std::string names;
  std::string lengths;
  for (size_t i = 0; i < variable.dimensions.size(); i++) {
    names += (i > 0 ? ", " : "") + variable.dimensions[i].name;
    lengths += (i > 0 ? " x " : "") + std::to_string(variable.dimensions[i].length);
  }
  const std::string shape = variable.dimensions.empty() ? "scalar" : names + ": " + lengths;
  return variable.path + " (" + shape + (numbers ? "" : ", " + instead) + ")";
}

// On true only kind is set, on false only instead. Callers pass a kind without an initial value,
// so they must test the result before using it.
bool storedKindOf(int group, nc_type type, STORED_KIND& kind, std::string& instead) {
  switch (type) {
    case NC_BYTE:
      kind = STORED_KIND::INT8;
      return true;
    case NC_UBYTE:
      kind = STORED_KIND::UINT8;
      return true;
    case NC_SHORT:
      kind = STORED_KIND::INT16;
      return true;
    case NC_USHORT:
      kind = STORED_KIND::UINT16;
      return true;
    case NC_INT:
      kind = STORED_KIND::INT32;
      return true;
    case NC_UINT:
      kind = STORED_KIND::UINT32;
      return true;
    case NC_INT64:
      kind = STORED_KIND::INT64;
      return true;
    case NC_UINT64:
      kind = STORED_KIND::UINT64;
      return true;
    case NC_FLOAT:
      kind = STORED_KIND::FLOAT32;
      return true;
    case NC_DOUBLE:
      kind = STORED_KIND::FLOAT64;
      return true;
    case NC_CHAR:
      instead = "characters";
      return false;
    case NC_STRING:
      instead = "strings";
      return false;
    default:
      break;
  }
  // The atomic types are dealt with above, so what is left should be a user-defined type, whose
  // class is all that is asked for.
  int typeClass = 0;
  if (nc_inq_user_type(group, type, nullptr, nullptr, nullptr, nullptr, &typeClass) != NC_NOERR) {
    instead = "values of an unknown type";
  } else {
    instead = typeClass == NC_COMPOUND ? "compound values"
              : typeClass == NC_ENUM   ? "enumerated values"
              : typeClass == NC_VLEN   ? "variable-length values"
                                       : "opaque values";
  }
  return false;
}

// A named variable is taken whatever its rank or role, so a coordinate variable can be asked for;
// the caller then judges its type and shape. Without a name exactly one candidate must exist. The
// reason is written only on false.
bool chooseVariable(int ncid, const std::string& part, const std::string& fileName,
                    NC_VARIABLE& chosen, std::string& reason) {
  if (!part.empty()) {
    const std::string path =
        part.find('/') != std::string::npos && part[0] != '/' ? "/" + part : part;
    // "/ocean/sst" splits into the group "/ocean" and the name "sst". "/sst" and "sst" both give
    // an empty group name, which leaves group at the root.
    const size_t slash = path.rfind('/');
    const std::string groupName =
        slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int group = ncid;
    int id = 0;
    if ((groupName.empty() || nc_inq_grp_full_ncid(ncid, groupName.c_str(), &group) == NC_NOERR) &&
        !name.empty() && nc_inq_varid(group, name.c_str(), &id) == NC_NOERR &&
        entryOf(group, id, chosen)) {
      return true;
    }
    int asGroup = 0;
    const std::string full = path[0] == '/' ? path : "/" + path;
    const bool isGroup =
        full != "/" && nc_inq_grp_full_ncid(ncid, full.c_str(), &asGroup) == NC_NOERR;
    reason =
        (isGroup ? full + " is a group, not a variable; " : "it has no variable " + part + "; ") +
        holdings(variablesOf(ncid));
    return false;
  }
  const std::vector<NC_VARIABLE> variables = variablesOf(ncid);
  std::vector<NC_VARIABLE> candidates;
  for (const NC_VARIABLE& variable : variables) {
    if (isCandidate(variable)) {
      candidates.push_back(variable);
    }
  }
  if (candidates.size() == 1) {
    chosen = candidates[0];
    return true;
  }
  if (candidates.empty()) {
    reason = "it holds no data variable of 2 or more dimensions (" + holdings(variables) + ")";
  } else {
    reason =
        "the file holds several data variables of 2 or more dimensions: " + listing(candidates) +
        "; name one as " + fileName + ":" + candidates[0].path;
  }
  return false;
}

bool cfAttributesOf(const NC_VARIABLE& variable, STORED_KIND kind, CF_ATTRIBUTES& attributes,
                    std::string& reason) {
  attributes = CF_ATTRIBUTES();
  attributes.kind = kind;
  int noFill = 0;
  // Fill mode counts as on unless libnetcdf clearly says it is off; a failed query leaves it on.
  attributes.fillMode =
      nc_inq_var_fill(variable.group, variable.id, &noFill, nullptr) != NC_NOERR || noFill == 0;
  // The table points into attributes, so it must be built after the reset above. The first
  // attribute that fails ends the loop, with those after it still unset.
  const std::pair<const char*, CF_ATTRIBUTE*> wanted[] = {
      {"_FillValue", &attributes.fillValue},   {"missing_value", &attributes.missingValue},
      {"valid_range", &attributes.validRange}, {"valid_min", &attributes.validMin},
      {"valid_max", &attributes.validMax},     {"scale_factor", &attributes.scaleFactor},
      {"add_offset", &attributes.addOffset},   {"_Unsigned", &attributes.unsignedFlag},
  };
  for (const auto& attribute : wanted) {
    if (!attributeOf(variable.group, variable.id, attribute.first, *attribute.second, reason)) {
      return false;
    }
  }
  return true;
}

namespace {

// The coordinate variable of a dimension (1-D, along that dimension alone),
// found in its group or one above; false when it has none.
bool coordinateOf(const NC_VARIABLE& variable, const NC_DIMENSION& dimension, int& group, int& id) {
  // A matching name is not enough. The rank must be tested before nc_inq_vardimid, which writes
  // one id per dimension into the single int given here. If the nearest variable of that name does
  // not fit, the groups further up are not tried.
  int rank = 0;
  int only = -1;
  return findUpwards(variable.group, dimension.name, group, id) &&
         nc_inq_varndims(group, id, &rank) == NC_NOERR && rank == 1 &&
         nc_inq_vardimid(group, id, &only) == NC_NOERR && only == dimension.id;
}

}  // namespace

int timeDimension(const NC_VARIABLE& variable, std::string& words) {
  // The first dimension that fits wins, so one with units "hours since ..." ahead of a dimension
  // called time is taken as the frames. The name must be exactly "time"; without units the words
  // are just that name.
  for (size_t k = 0; k < variable.dimensions.size(); k++) {
    const NC_DIMENSION& dimension = variable.dimensions[k];
    std::string units;
    int group = 0;
    int id = 0;
    if (coordinateOf(variable, dimension, group, id)) {
      units = textAttribute(group, id, "units");
    }
    if (dimension.name == "time" || units.find(" since ") != std::string::npos) {
      words = dimension.name + (units.empty() ? "" : " (" + units + ")");
      return static_cast<int>(k);
    }
  }
  return -1;
}

bool coordinateOf(const NC_VARIABLE& variable, size_t k, AXIS_COORDINATE& coordinate) {
  const NC_DIMENSION& dimension = variable.dimensions[k];
  int group = 0;
  int id = 0;
  nc_type type = NC_NAT;
  // User-defined types have ids above NC_STRING, so these tests leave the numeric types, which
  // nc_get_var_double can convert. The values come as stored, with no scale_factor or add_offset
  // applied.
  if (!coordinateOf(variable, dimension, group, id) ||
      nc_inq_vartype(group, id, &type) != NC_NOERR || type == NC_CHAR || type == NC_STRING ||
      type > NC_STRING || dimension.length > (1ULL << 31)) {
    return false;
  }
  std::vector<double> values(static_cast<size_t>(dimension.length));
  if (!values.empty() && nc_get_var_double(group, id, values.data()) != NC_NOERR) {
    return false;
  }
  // Written only once the values have been read, so on false the caller's coordinate is as it was.
  coordinate.name = dimension.name;
  coordinate.units = textAttribute(group, id, "units");
  coordinate.values = std::move(values);
  return true;
}

std::string depthWords(const NC_VARIABLE& variable, int axis) {
  if (axis < 0 || axis >= static_cast<int>(variable.dimensions.size())) {
    return "";
  }
  const NC_DIMENSION& dimension = variable.dimensions[static_cast<size_t>(axis)];
  // The name is tried first, then the coordinate variable's positive attribute, then its axis. A
  // dimension depth gives just "depth" even if it has a positive attribute, while sigma with
  // positive "down" gives "sigma (positive down)". Empty means nothing marks it as a depth.
  for (const char* name : {"z", "depth", "level", "lev"}) {
    if (dimension.name == name) {
      return dimension.name;
    }
  }
  int group = 0;
  int id = 0;
  if (!coordinateOf(variable, dimension, group, id)) {
    return "";
  }
  const std::string positive = textAttribute(group, id, "positive");
  if (!positive.empty()) {
    return dimension.name + " (positive " + positive + ")";
  }
  const std::string axisName = textAttribute(group, id, "axis");
  return axisName == "Z" ? dimension.name + " (axis Z)" : "";
}

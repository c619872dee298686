// What the Zarr v2 and v3 metadata parsers share: nlohmann's JSON, a value
// quoted for a message, a list of counts, and the fill value.
#ifndef ZARR_JSON_H
#define ZARR_JSON_H

#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZARR_METADATA.h"

using JSON = nlohmann::json;

// parse(), an exception the JSON library throws made a refusal: the
// parsers check every value before they take it, so it has nothing to
// throw for; should a check be missed, the file is refused rather than the
// reader ended. `file` names the file in the reason.
template <typename PARSE>
bool parsedWithoutThrowing(const std::string& file, std::string& reason, PARSE parse) {
  try {
    return parse();
  } catch (const std::exception& error) {
    reason = "its " + file + " cannot be read (" + error.what() + ")";
    return false;
  }
}

// The value as JSON writes it, cut after 40 characters.
std::string quotedJson(const JSON& value);

// object[key] as a list of at most 32 counts, each at least `least`;
// `source` names the file in messages (".zarray", "zarr.json").
bool readJsonCounts(const JSON& object, const char* key, long long least, const std::string& source,
                    std::vector<long long>& counts, std::string& reason);

// root["fill_value"] for meta.dtype: null, an integer for integer dtypes;
// a number, "NaN", "Infinity", "-Infinity" or the bits in hex for floats.
bool readFillValue(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason);

// The dataset paths of attributes["multiscales"][0]["datasets"] (OME-Zarr),
// empty when there are none.
std::vector<std::string> multiscaleLevelsOf(const JSON& attributes);

#endif

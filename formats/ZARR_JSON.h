// What the Zarr v2 and v3 metadata parsers share: nlohmann's JSON, a value
// quoted for a message, a list of counts, and the fill value.
#ifndef ZARR_JSON_H
#define ZARR_JSON_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZARR_METADATA.h"

using JSON = nlohmann::json;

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

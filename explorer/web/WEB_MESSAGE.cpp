/*
 * Turns a page's text into a CLIENT_MESSAGE in stages, each of which can refuse it.
 * parseClientMessage bounds the size and, during the parse, the nesting; parseFields picks the
 * kind from 't'; the FIELDS helpers and the two list parsers then check what that kind carries.
 * JSON errors are caught and, like other refusals, become a false return with a reason. Checks go
 * from presence to type to range, because each read relies on the ones before it.
 */
#include "WEB_MESSAGE.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace {

using JSON = nlohmann::json;

// The deepest a message nests: a `view`'s tiles, an array of arrays in it.
const int kDeepestNesting = 3;

// Thrown by the parse callback on nesting deeper than any message has,
// before the parser builds it.
struct TOO_DEEP {};

// An integer from lowest to highest (lowest <= 0), read without overflow
// whether the JSON holds it signed or unsigned.
bool within(const JSON& value, long long lowest, long long highest) {
  // Compared as unsigned: 18446744073709551615 read as signed would become -1 and pass where -1 is
  // the lowest. No lower check is needed here, as lowest is at most 0.
  if (value.is_number_unsigned()) {
    return value.get<unsigned long long>() <= static_cast<unsigned long long>(highest);
  }
  const long long v = value.get<long long>();
  return v >= lowest && v <= highest;
}

// The checks shared by the kinds, with the kind's name put before each reason. It holds references
// only, so the JSON, the kind and the reason must outlive it.
struct FIELDS {
  const JSON& message;
  const std::string& kind;
  std::string& reason;

  // Gives false so that a check can record its reason and refuse in a single return.
  bool fail(const std::string& why) {
    reason = kind + ": " + why;
    return false;
  }

  // Every field is one of `allowed` ("t" always is).
  bool only(std::initializer_list<const char*> allowed) {
    const std::set<std::string> names(allowed.begin(), allowed.end());
    for (auto it = message.begin(); it != message.end(); ++it) {
      // The name comes from the page, so at most 32 bytes of it go into the reason.
      if (it.key() != "t" && names.count(it.key()) == 0) {
        return fail("unknown field '" + it.key().substr(0, 32) + "'");
      }
    }
    return true;
  }

  // Null when the field is missing, with the reason already set: the caller just returns false.
  // The pointer leads into the parsed JSON and is good only while that lives.
  const JSON* field(const char* name) {
    const auto it = message.find(name);
    if (it == message.end()) {
      fail(std::string("no field '") + name + "'");
      return nullptr;
    }
    return &*it;
  }

  bool integer(const char* name, long long lowest, long long highest, int& out) {
    const JSON* value = field(name);
    if (value == nullptr) {
      return false;
    }
    // Goes by how the JSON is written: 3 passes, while 3.0 is a floating-point number and is
    // refused.
    if (!value->is_number_integer()) {
      return fail(std::string("'") + name + "' is no integer");
    }
    if (!within(*value, lowest, highest)) {
      return fail(std::string("'") + name + "' out of range " + std::to_string(lowest) + " to " +
                  std::to_string(highest));
    }
    // The cast loses nothing as long as the caller's range fits an int, which a new caller must
    // keep to.
    out = static_cast<int>(value->get<long long>());
    return true;
  }

  bool number(const char* name, double& out) {
    const JSON* value = field(name);
    if (value == nullptr) {
      return false;
    }
    if (!value->is_number()) {
      return fail(std::string("'") + name + "' is no number");
    }
    const double v = value->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate) {
      return fail(std::string("'") + name + "' is not finite or too large");
    }
    out = v;
    return true;
  }
};

bool parseTiles(FIELDS& fields, CLIENT_MESSAGE& message) {
  const JSON* tiles = fields.field("tiles");
  if (tiles == nullptr) {
    return false;
  }
  if (!tiles->is_array()) {
    return fields.fail("'tiles' is no array");
  }
  // The count is checked before the loop, so an overlong list costs no work on its tiles.
  if (tiles->size() > kMostTilesAsked) {
    return fields.fail("more than " + std::to_string(kMostTilesAsked) + " tiles");
  }
  message.tiles.clear();
  for (const JSON& tile : *tiles) {
    // The types must be settled before within and get read the values, as those throw on a value
    // that is no number.
    if (!tile.is_array() || (tile.size() != 2 && tile.size() != 3) ||
        !std::all_of(tile.begin(), tile.end(),
                     [](const JSON& index) { return index.is_number_integer(); })) {
      return fields.fail("a tile is no [column, row] or [column, row, revision] of integers");
    }
    for (size_t i = 0; i < tile.size(); i++) {
      // The first two entries are the column and row, from 0; the third is the revision, from -1.
      // So [5, 7, -1] passes, while [5, -1] and [5, 7, -2] are refused.
      const long long lowest = i < 2 ? 0 : -1;
      const long long highest = i < 2 ? kLargestTileIndex : kLargestRevision;
      if (!within(tile[i], lowest, highest)) {
        return fields.fail(i < 2 ? "a tile's column or row out of range"
                                 : "a tile's revision out of range");
      }
    }
    TILE_ADDRESS address;
    address.column = tile[0].get<int>();
    address.row = tile[1].get<int>();
    // With two entries held stays kNoHeldRevision (-2), a value the range above keeps a page from
    // sending itself.
    if (tile.size() == 3) {
      address.held = tile[2].get<long>();
    }
    message.tiles.push_back(address);
  }
  return true;
}

bool parseSettings(FIELDS& fields, CLIENT_MESSAGE& message) {
  const JSON* state = fields.field("state");
  if (state == nullptr) {
    return false;
  }
  if (!state->is_object()) {
    return fields.fail("'state' is no object");
  }
  if (state->size() > kMostSettings) {
    return fields.fail("more than " + std::to_string(kMostSettings) + " names");
  }
  message.settings.clear();
  for (auto it = state->begin(); it != state->end(); ++it) {
    if (it.key().empty() || it.key().size() > kLongestSettingName) {
      return fields.fail("a name of no or too many characters");
    }
    if (!it.value().is_string()) {
      return fields.fail("the value of '" + it.key() + "' is no string");
    }
    const std::string& value = it.value().get_ref<const std::string&>();
    if (value.size() > kLongestSettingValue) {
      return fields.fail("the value of '" + it.key() + "' is too long");
    }
    // A JSON object keeps each name once and in sorted order, so the settings come out by name,
    // not in the order the page wrote them.
    message.settings.emplace_back(it.key(), value);
  }
  return true;
}

bool parseFields(const JSON& json, CLIENT_MESSAGE& message, std::string& reason) {
  if (!json.is_object()) {
    reason = "a message that is no JSON object";
    return false;
  }
  const auto t = json.find("t");
  if (t == json.end() || !t->is_string()) {
    reason = "a message without a string 't'";
    return false;
  }
  const std::string& kind = t->get_ref<const std::string&>();
  FIELDS fields{json, kind, reason};
  if (kind == "hello") {
    message.kind = MESSAGE_KIND::HELLO;
    // Cleared because the fragment is optional: a message object used before would otherwise keep
    // its old one.
    message.fragment.clear();
    if (!fields.only({"fragment"})) {
      return false;
    }
    const auto fragment = json.find("fragment");
    if (fragment != json.end()) {
      if (!fragment->is_string()) {
        return fields.fail("'fragment' is no string");
      }
      message.fragment = fragment->get<std::string>();
      if (message.fragment.size() > kLargestFragmentBytes) {
        return fields.fail("'fragment' is over 2 KiB");
      }
    }
    return true;
  }
  if (kind == "set") {
    message.kind = MESSAGE_KIND::SET;
    // The && stops at the first failed check, so the reason names that one and is not overwritten.
    return fields.only({"state"}) && parseSettings(fields, message);
  }
  if (kind == "key") {
    message.kind = MESSAGE_KIND::KEY;
    if (!fields.only({"key"})) {
      return false;
    }
    const JSON* key = fields.field("key");
    if (key == nullptr) {
      return false;
    }
    // The size is in bytes, so a character that takes several in UTF-8, such as an accented
    // letter, is refused here.
    if (!key->is_string() || key->get_ref<const std::string&>().size() != 1) {
      return fields.fail("'key' is no string of one character");
    }
    const char c = key->get_ref<const std::string&>()[0];
    if (c < 0x20 || c > 0x7e) {
      return fields.fail("'key' is no printable character");
    }
    message.key = c;
    return true;
  }
  if (kind == "view") {
    message.kind = MESSAGE_KIND::VIEW;
    // Unknown fields are refused before any value is read; the tiles, the costliest part, come
    // last.
    return fields.only({"pane", "level", "tiles"}) && fields.integer("pane", 0, 1, message.pane) &&
           fields.integer("level", 0, kDeepestLevel, message.level) && parseTiles(fields, message);
  }
  if (kind == "paint") {
    message.kind = MESSAGE_KIND::PAINT;
    return fields.only({"x", "y"}) && fields.number("x", message.x) &&
           fields.number("y", message.y);
  }
  if (kind == "mask") {
    message.kind = MESSAGE_KIND::MASK;
    if (!fields.only({"x0", "y0", "x1", "y1", "pass"}) || !fields.number("x0", message.x0) ||
        !fields.number("y0", message.y0) || !fields.number("x1", message.x1) ||
        !fields.number("y1", message.y1)) {
      return false;
    }
    const JSON* pass = fields.field("pass");
    if (pass == nullptr) {
      return false;
    }
    if (!pass->is_boolean()) {
      return fields.fail("'pass' is no boolean");
    }
    message.pass = pass->get<bool>();
    return true;
  }
  if (kind == "readout") {
    message.kind = MESSAGE_KIND::READOUT;
    return fields.only({"pane", "x", "y"}) && fields.integer("pane", 0, 1, message.pane) &&
           fields.number("x", message.x) && fields.number("y", message.y);
  }
  if (kind == "frame") {
    message.kind = MESSAGE_KIND::FRAME;
    return fields.only({"frame"}) && fields.integer("frame", 0, kLargestFrame, message.frame);
  }
  if (kind == "save" || kind == "quit") {
    message.kind = kind == "save" ? MESSAGE_KIND::SAVE : MESSAGE_KIND::QUIT;
    // The empty list allows no field but 't'.
    return fields.only({});
  }
  reason = "an unknown message '" + kind.substr(0, 32) + "'";
  return false;
}

}  // namespace

bool parseClientMessage(const std::string& text, CLIENT_MESSAGE& message, std::string& reason) {
  // Checked before the parse, so that the parser's work and memory are bounded by the size.
  if (text.size() > kLargestMessageBytes) {
    reason = "a message over 8 KiB";
    return false;
  }
  JSON json;
  try {
    // The depth counts from 0 at the outermost value: a view's object is 0, its tiles array 1 and
    // each tile 2, so an array or object opened inside a tile is at 3 and refused.
    json = JSON::parse(text, [](int depth, JSON::parse_event_t event, JSON&) {
      if ((event == JSON::parse_event_t::object_start ||
           event == JSON::parse_event_t::array_start) &&
          depth >= kDeepestNesting) {
        // Returning false would only drop the nested value and parse on; throwing ends the parse
        // at once.
        throw TOO_DEEP();
      }
      return true;
    });
  } catch (const TOO_DEEP&) {
    reason = "a message nested too deep";
    return false;
  } catch (const JSON::exception& e) {
    reason = std::string("a message that is no JSON: ") + e.what();
    return false;
  }
  return parseFields(json, message, reason);
}

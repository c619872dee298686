/*
 * Builds the texts sent to pages, each a JSON object whose "t" names its kind. The state is made
 * in two steps: stateBody() gathers what is the same for all pages, and stateMessage() puts one
 * page's own numbers in front of that text without parsing it again. The colour tables are built
 * once and kept as text. Messages are serialized through one helper, so bad UTF-8 is treated alike
 * in all of them.
 */
#include "WEB_STATE.h"

#include <nlohmann/json.hpp>

#include "EXPLORER_COMMANDS.h"
#include "FILE_SUMMARY.h"
#include "SESSION_VIEWS.h"
#include "STACK_COMMANDS.h"
#include "VIEW_TABLE.h"
#include "WEB_FIT.h"
#include "WEB_SPECTROGRAM_AXES.h"
#include "WEB_SETTINGS.h"
#include "WEB_TILES.h"

namespace {

using JSON = nlohmann::json;

// What the page's text can always hold: names and lines from files are
// not always UTF-8.
std::string dumped(const JSON& json) {
  // With the default error handler, dump() throws on invalid UTF-8; `replace` writes U+FFFD for
  // it. The -1 gives compact text on one line.
  return json.dump(-1, ' ', false, JSON::error_handler_t::replace);
}

const char* poolingName(POOLING pooling) {
  switch (pooling) {
    case POOLING::MEAN:
      return "mean";
    case POOLING::LARGEST:
      return "largest";
    case POOLING::FARTHEST:
      return "farthest";
  }
  return "";
}

// The map and pooling are derived from the view shown, so they change with it even when the
// session's own map does not.
JSON paneState(const EXPLORER_SESSION& session, int pane) {
  const PANE_VIEW& view = session.panes[pane];
  const VIEW shown = paneViewOf(session, pane);
  const VIEW_PYRAMID& pyramid = view.pyramid();
  JSON levels = JSON::array();
  // A pane whose view is not made yet sends no levels and 0 as its finest, and its pyramid is not
  // asked for either.
  if (view.made()) {
    for (int level = 0; level < pyramid.levels(); level++) {
      levels.push_back({levelSide(pyramid.xRes(), level), levelSide(pyramid.yRes(), level)});
    }
  }
  const VIEW_RANGE& range = view.range();
  JSON ticks = JSON::array();
  for (const SCALE_TICK& tick : view.ticks()) {
    // A tick is a row of value, position and label, read by index.
    ticks.push_back({tick.value, tick.position, tickLabel(tick.value)});
  }
  return {{"view", viewInfo(shown).name},
          {"ticks", ticks},
          {"map", colormapName(mapForView(shown, session.mapGiven, session.map))},
          {"pooling", poolingName(poolingOfView(shown))},
          {"range", {{"low", range.low}, {"high", range.high}, {"unit", range.unit}}},
          {"revision", view.revision()},
          {"levels", levels},
          {"finest", view.made() ? pyramid.finestMade() : 0},
          {"tileSide", kTileSide}};
}

// Each map's 256 colours then the missing colour, as RGB bytes.
const JSON& mapTables() {
  // Built on the first call and shared afterwards, so the reference returned stays valid.
  static const JSON tables = [] {
    JSON json = JSON::object();
    for (COLORMAP map :
         {COLORMAP::GREY, COLORMAP::VIRIDIS, COLORMAP::TWILIGHT, COLORMAP::DIVERGING}) {
      // 257 colours of 3 bytes make 771 bytes, which base64 turns into 1028 characters without
      // padding. kMissingIndex may not exceed 256, or the loop below would write past the end.
      unsigned char bytes[257 * 3];
      const RGB8* table = colormapTable(map);
      for (int i = 0; i <= kMissingIndex; i++) {
        // The last entry does not come from the table, which is not read at kMissingIndex.
        const RGB8 c = i == kMissingIndex ? kMissingColour : table[i];
        bytes[3 * i] = c.r;
        bytes[3 * i + 1] = c.g;
        bytes[3 * i + 2] = c.b;
      }
      json[colormapName(map)] = base64(bytes, sizeof(bytes));
    }
    return json;
  }();
  return tables;
}

}  // namespace

std::string base64(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes form 24 bits, cut into four digits of 6 bits; bytes past the end count as 0 and
    // their digits become '='. The single byte 77 gives the digits 19 and 16, so "TQ==". Empty
    // input gives empty text.
    const unsigned long group = static_cast<unsigned long>(bytes[i]) << 16 |
                                (i + 1 < size ? static_cast<unsigned long>(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < size ? bytes[i + 2] : 0);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < size ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < size ? kDigits[group & 63] : '=';
  }
  return text;
}

std::string stateBody(const EXPLORER_SESSION& session) {
  const EXPLORER_MODEL& model = session.model;
  JSON profile = JSON::array();
  // Profile rows are arrays without names, so the order of the values is part of the protocol:
  // adding one in the middle shifts the rest for the page.
  for (const PROFILE_BIN& bin : model.profile()) {
    // an infinite period (bin 0) or a missing anisotropy is no JSON number: null
    profile.push_back({bin.bin, bin.radius, std::isfinite(bin.period) ? JSON(bin.period) : JSON(),
                       bin.meanPower, bin.cells,
                       bin.hasAnisotropy ? JSON(bin.anisotropyDb) : JSON()});
  }
  // nlohmann::json keeps an object's names sorted by default, so equal values give equal text
  // whatever the order here. "panes" becomes an array, with pane 0 first.
  JSON state = {
      {"t", "state"},
      {"width", model.xRes()},
      {"height", model.yRes()},
      {"panes", {paneState(session, 0), paneState(session, 1)}},
      {"maskFile", session.maskFile},
      {"fragment", sessionFragment(session)},
      {"file", model.fileName()},
      {"read", describeRead(model.fileName(), model)},
      {"frame", model.frame()},
      {"frames", frameCount(session)},
      {"playing", session.playing},
      {"fps", session.framesPerSecond},
      {"filter", describeFilter(model.filter())},
      {"analysis", model.analysis().name()},
      {"brush", session.brushRadius},
      {"paint", session.paintValue},
      {"maskBrush", {{"radius", session.maskBrush.radius}, {"soft", session.maskBrush.soft}}},
      {"profile", profile},
      {"fit", fitState(session)},
      {"spectrogramAxes", spectrogramAxesState(session)},
      {"messages",
       JSON(std::vector<std::string>(session.messages.begin(), session.messages.end()))},
      {"said", session.messagesSaid},
  };
  // "live", like "cells" below, is left out when it does not apply, rather than sent as null.
  if (session.live.active()) {
    state["live"] = session.live.status();
  }
  const CELL_GEOMETRY& cells = model.cellGeometry();
  if (cells.sized) {
    // the profile's radii are then in cycles per unit
    state["cells"] = {{"dx", cells.dx}, {"dy", cells.dy}, {"unit", cells.unit}};
  }
  return dumped(state);
}

std::string stateMessage(const std::string& body, long revision, long answered, bool withMaps) {
  // the body is an object: these go in front of its first name
  static const std::string maps = "\"mapTables\":" + dumped(mapTables()) + ",";
  // substr(1) drops the body's opening brace, as a new one was written. With body {"a":1},
  // revision 7, answered 3 and no maps, the result is {"revision":7,"answered":3,"a":1}. The body
  // must hold at least one name, or a comma would stand before the closing brace.
  return "{\"revision\":" + std::to_string(revision) + ",\"answered\":" + std::to_string(answered) +
         "," + (withMaps ? maps : std::string()) + body.substr(1);
}

// The text goes through the JSON library, which escapes quotes and control characters in it.
std::string readoutMessage(int pane, const std::string& text) {
  return dumped({{"t", "readout"}, {"pane", pane}, {"text", text}});
}

std::string textMessage(const std::string& text) {
  return dumped({{"t", "message"}, {"text", text}});
}

std::string viewedMessage(int pane, long view, int level, long revision) {
  return dumped(
      {{"t", "viewed"}, {"pane", pane}, {"view", view}, {"level", level}, {"revision", revision}});
}

std::string stoppedMessage() {
  return dumped({{"t", "stopped"}});
}

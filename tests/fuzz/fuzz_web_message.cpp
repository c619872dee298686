// libFuzzer target for the web server's message parser: arbitrary bytes as
// a page's text message. It must never crash, hang or leak, and a message
// it takes must hold only what the protocol allows: a known kind, each
// field within its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "WEB_MESSAGE.h"

namespace {

// Aborting ends the process at the first broken rule, so libFuzzer keeps the input that led there;
// the text on standard error tells which rule it was.
void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// The limit holds for both signs, and NaN or an infinity fails.
bool coordinate(double v) {
  return std::isfinite(v) && std::fabs(v) <= kLargestCoordinate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The length is passed explicitly, so a zero byte inside the input stays in the text instead of
  // ending it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  CLIENT_MESSAGE message;
  std::string reason;
  // A refusal only has to give a reason; what the parser left in `message` is not looked at.
  if (!parseClientMessage(text, message, reason)) {
    require(!reason.empty(), "a refusal without a reason");
    return 0;
  }
  require(size <= kLargestMessageBytes, "a message over the size limit taken");
  // Only the fields that go with the kind are checked.
  switch (message.kind) {
    case MESSAGE_KIND::HELLO:
      require(message.fragment.size() <= kLargestFragmentBytes, "a fragment too long");
      break;
    case MESSAGE_KIND::SET:
      require(message.settings.size() <= kMostSettings, "too many settings");
      for (const auto& [name, value] : message.settings) {
        // A name must have at least one character, while an empty value passes.
        require(!name.empty() && name.size() <= kLongestSettingName, "a setting's name");
        require(value.size() <= kLongestSettingValue, "a setting's value");
      }
      break;
    case MESSAGE_KIND::KEY:
      // Space (0x20) and tilde (0x7e) are the ends of the range, so a newline (0x0a) or delete
      // (0x7f) fails.
      require(message.key >= 0x20 && message.key <= 0x7e, "an unprintable key");
      break;
    case MESSAGE_KIND::VIEW:
      require(message.pane == 0 || message.pane == 1, "a view's pane");
      require(message.level >= 0 && message.level <= kDeepestLevel, "a view's level");
      require(message.tiles.size() <= kMostTilesAsked, "too many tiles");
      for (const TILE_ADDRESS& tile : message.tiles) {
        // The bound is the same at every level: a column is not compared with `message.level`.
        require(tile.column >= 0 && tile.column <= kLargestTileIndex && tile.row >= 0 &&
                    tile.row <= kLargestTileIndex,
                "a tile's place");
        // `kNoHeldRevision` passes whether or not it lies in the range, which itself starts at -1.
        require(tile.held == kNoHeldRevision || (tile.held >= -1 && tile.held <= kLargestRevision),
                "a tile's revision");
      }
      break;
    case MESSAGE_KIND::PAINT:
      require(coordinate(message.x) && coordinate(message.y), "a dab's place");
      break;
    case MESSAGE_KIND::MASK:
      // Each end is tested alone, so a stroke of zero length passes.
      require(coordinate(message.x0) && coordinate(message.y0) && coordinate(message.x1) &&
                  coordinate(message.y1),
              "a stroke's ends");
      break;
    case MESSAGE_KIND::READOUT:
      require((message.pane == 0 || message.pane == 1) && coordinate(message.x) &&
                  coordinate(message.y),
              "a readout's place");
      break;
    case MESSAGE_KIND::FRAME:
      require(message.frame >= 0 && message.frame <= kLargestFrame, "a frame");
      break;
    case MESSAGE_KIND::SAVE:
    case MESSAGE_KIND::QUIT:
      break;
  }
  return 0;
}

// The messages a page sends over the WebSocket (docs/web_protocol.md), read
// from their JSON text with every field checked before anything uses it:
// the text's size, its JSON (nlohmann-json, in valid UTF-8), its nesting,
// the message's name, that it has the fields its kind needs and no other,
// each of its type (integers as JSON integers) and within its range. It
// knows nothing of the session or the socket, so that it can be fuzzed
// alone (tests/fuzz/fuzz_web_message.cpp).
#ifndef WEB_MESSAGE_H
#define WEB_MESSAGE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum class MESSAGE_KIND { HELLO, SET, KEY, VIEW, PAINT, MASK, READOUT, FRAME, SAVE, QUIT };

const size_t kLargestMessageBytes = 8192;
const size_t kLargestFragmentBytes = 2048;
const size_t kMostTilesAsked = 1024;
// A `set`'s entries, their names' and values' lengths, at most.
const size_t kMostSettings = 32;
const size_t kLongestSettingName = 32;
const size_t kLongestSettingValue = 256;
// Levels and tile indices a field of up to 2^31 cells a side can have.
const int kDeepestLevel = 32;
const int kLargestTileIndex = (1 << 23) - 1;
const int kLargestFrame = 1000000000;
// Cell coordinates are finite and no larger than this in size.
const double kLargestCoordinate = 1e9;

// A tile a `view` asks for, and the pane revision the page holds it at
// when it says so (-1: none held; kNoHeldRevision: not said).
const long kNoHeldRevision = -2;
const long kLargestRevision = 2147483647;

struct TILE_ADDRESS {
  int column = 0;
  int row = 0;
  long held = kNoHeldRevision;
};

struct CLIENT_MESSAGE {
  MESSAGE_KIND kind = MESSAGE_KIND::HELLO;
  std::string fragment;                                       // hello; empty when not given
  std::vector<std::pair<std::string, std::string>> settings;  // set, by name
  char key = 0;                                               // key: printable ASCII
  int pane = 0;                                               // view, readout: 0 or 1
  int level = 0;                                              // view
  std::vector<TILE_ADDRESS> tiles;                            // view
  double x = 0, y = 0;                                        // paint, readout
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;                      // mask
  bool pass = false;                                          // mask
  int frame = 0;                                              // frame
};

// False with a reason for the log (naming the message and the field) when
// the text is no valid message; `message` is then left in any state.
bool parseClientMessage(const std::string& text, CLIENT_MESSAGE& message, std::string& reason);

#endif

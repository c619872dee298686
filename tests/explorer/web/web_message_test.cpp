// The page's messages as the server reads them: every kind with its fields
// read, and a must-fail table of texts that are no valid message (missing
// fields, wrong types, values out of range, an unknown field or name, too
// large, too deep, not JSON, not UTF-8), each refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WEB_MESSAGE.h"

namespace {

// Expects the text to be accepted and hands back what was read. EXPECT_TRUE is used because
// ASSERT_TRUE cannot stand in a function that returns a value, so after a refusal the caller's own
// checks still run.
CLIENT_MESSAGE parsed(const std::string& text) {
  CLIENT_MESSAGE message;
  std::string reason;
  EXPECT_TRUE(parseClientMessage(text, message, reason)) << text << ": " << reason;
  return message;
}

TEST(WebMessage, EachKindHasItsFieldsRead) {
  EXPECT_EQ(parsed(R"({"t":"hello"})").kind, MESSAGE_KIND::HELLO);
  // A hello without a fragment is valid and reads as an empty one; a fragment of null is refused
  // in MustFail.
  EXPECT_EQ(parsed(R"({"t":"hello"})").fragment, "");
  EXPECT_EQ(parsed(R"({"t":"hello","fragment":"space=filtered&zoom=2"})").fragment,
            "space=filtered&zoom=2");

  const CLIENT_MESSAGE set = parsed(R"({"t":"set","state":{"space":"filtered","lowpass":"8"}})");
  EXPECT_EQ(set.kind, MESSAGE_KIND::SET);
  // ASSERT_EQ ends the test on a wrong count, as the lines below index into settings. The pairs
  // are expected in order of name, lowpass before space, though the text gives space first.
  ASSERT_EQ(set.settings.size(), 2u);
  EXPECT_EQ(set.settings[0], (std::pair<std::string, std::string>("lowpass", "8")));
  EXPECT_EQ(set.settings[1], (std::pair<std::string, std::string>("space", "filtered")));

  EXPECT_EQ(parsed(R"({"t":"key","key":"c"})").key, 'c');
  EXPECT_EQ(parsed(R"({"t":"key","key":" "})").key, ' ');

  // A tile is [column, row] or [column, row, held]. The three tiles cover a third number left out,
  // read as kNoHeldRevision, the lowest one taken, -1, and an ordinary one, 12.
  const CLIENT_MESSAGE view =
      parsed(R"({"t":"view","pane":1,"level":3,"tiles":[[0,2],[5,1,-1],[7,0,12]]})");
  EXPECT_EQ(view.kind, MESSAGE_KIND::VIEW);
  EXPECT_EQ(view.pane, 1);
  EXPECT_EQ(view.level, 3);
  ASSERT_EQ(view.tiles.size(), 3u);
  EXPECT_EQ(view.tiles[0].column, 0);
  EXPECT_EQ(view.tiles[0].row, 2);
  EXPECT_EQ(view.tiles[0].held, kNoHeldRevision);
  EXPECT_EQ(view.tiles[1].column, 5);
  EXPECT_EQ(view.tiles[1].row, 1);
  EXPECT_EQ(view.tiles[1].held, -1);
  EXPECT_EQ(view.tiles[2].held, 12);
  // A view may ask for no tiles at all, but the field itself has to be there, as MustFail shows.
  EXPECT_TRUE(parsed(R"({"t":"view","pane":0,"level":0,"tiles":[]})").tiles.empty());

  // Coordinates may be fractional or negative, unlike pane, level and the tile numbers, which have
  // to be written as integers.
  const CLIENT_MESSAGE paint = parsed(R"({"t":"paint","x":12.5,"y":-3})");
  EXPECT_EQ(paint.kind, MESSAGE_KIND::PAINT);
  EXPECT_EQ(paint.x, 12.5);
  EXPECT_EQ(paint.y, -3);

  const CLIENT_MESSAGE mask = parsed(R"({"t":"mask","x0":1,"y0":2.5,"x1":3,"y1":4,"pass":true})");
  EXPECT_EQ(mask.kind, MESSAGE_KIND::MASK);
  EXPECT_EQ(mask.x0, 1);
  EXPECT_EQ(mask.y0, 2.5);
  EXPECT_EQ(mask.x1, 3);
  EXPECT_EQ(mask.y1, 4);
  EXPECT_TRUE(mask.pass);

  // The fields come in another order here, with t second, because order in a JSON object carries
  // no meaning.
  const CLIENT_MESSAGE readout = parsed(R"({"y":7.25,"t":"readout","pane":1,"x":3})");
  EXPECT_EQ(readout.kind, MESSAGE_KIND::READOUT);
  EXPECT_EQ(readout.pane, 1);
  EXPECT_EQ(readout.x, 3);
  EXPECT_EQ(readout.y, 7.25);

  EXPECT_EQ(parsed(R"({"t":"frame","frame":4})").frame, 4);
  EXPECT_EQ(parsed(R"({"t":"save"})").kind, MESSAGE_KIND::SAVE);
  EXPECT_EQ(parsed(R"({"t":"quit"})").kind, MESSAGE_KIND::QUIT);
}

// Puts values exactly on their limits, while MustFail goes just past them. Together they pin down
// on which side of a comparison the limit itself falls, so a limit that changes needs both tests
// looked at.
TEST(WebMessage, TheLimitsThemselvesAreTaken) {
  std::string tiles;
  for (size_t i = 0; i < kMostTilesAsked; i++) {
    tiles += (i == 0 ? "" : ",") + std::string("[1,2]");
  }
  EXPECT_EQ(parsed(R"({"t":"view","pane":0,"level":0,"tiles":[)" + tiles + "]}").tiles.size(),
            kMostTilesAsked);
  const std::string fragment(kLargestFragmentBytes, 'a');
  EXPECT_EQ(parsed(R"({"t":"hello","fragment":")" + fragment + "\"}").fragment, fragment);
  // 8388607 is 2^23 - 1 and 2147483647 is 2^31 - 1, the highest tile index and held revision
  // taken; MustFail has 8388608 and 2147483648 refused. Level 32 pairs with the 33 refused there.
  EXPECT_EQ(parsed(R"({"t":"view","pane":1,"level":32,"tiles":[[8388607,8388607,2147483647]]})")
                .tiles[0]
                .column,
            kLargestTileIndex);
  EXPECT_EQ(parsed(R"({"t":"paint","x":1e9,"y":-1e9})").y, -1e9);
  EXPECT_EQ(parsed(R"({"t":"frame","frame":1000000000})").frame, kLargestFrame);
  // a message of exactly the largest size
  std::string padded = R"({"t":"hello","fragment":")";
  const std::string end = "\"}";
  // The opening is 25 bytes and the end 2, so kLargestMessageBytes - 27 spaces fill the gap. The
  // count is worked out before the append, while padded.size() is still 25.
  padded += std::string(kLargestMessageBytes - padded.size() - end.size(), ' ') + end;
  ASSERT_EQ(padded.size(), kLargestMessageBytes);
  CLIENT_MESSAGE message;
  std::string reason;
  // its fragment is over 2 KiB: refused for that, not for its size
  EXPECT_FALSE(parseClientMessage(padded, message, reason));
  EXPECT_NE(reason.find("fragment"), std::string::npos) << reason;
}

// Checks a word of the reason as well as the refusal, so that a text turned down on other grounds
// than the one meant still fails the test.
TEST(WebMessage, MustFail) {
  std::string tooManyTiles;
  // The <= makes this one tile more than the most allowed.
  for (size_t i = 0; i <= kMostTilesAsked; i++) {
    tooManyTiles += (i == 0 ? "" : ",") + std::string("[0,0]");
  }
  std::string manySettings;
  for (size_t i = 0; i <= kMostSettings; i++) {
    // The number keeps the names apart, n0, n1 and so on, so that they count as kMostSettings + 1
    // settings; a repeated name could end up as a single entry.
    manySettings += (i == 0 ? "" : ",") + std::string("\"n") + std::to_string(i) + "\":\"v\"";
  }
  struct CASE {
    std::string text;
    const char* reasonHolds;  // a word the reason must hold
  };
  // Some texts are shaped so that one check alone can answer. The 5000 bracket pairs are 10000
  // bytes and have to be refused for size before depth is looked at, while 200 pairs are only 400
  // bytes and reach the depth check. The number 1e400 is too large for a double, so it already
  // fails as JSON. Pane 0.0 is refused though its value is whole, and level 18446744073709551615,
  // which is 2^64 - 1, would turn into -1 if it were narrowed to a signed type before the range
  // check.
  const std::vector<CASE> cases = {
      // not JSON, or no object
      {"", "JSON"},
      {"hello", "JSON"},
      {R"({"t":"hello")", "JSON"},
      {R"({"t":"hello"} {})", "JSON"},
      {R"(["t","hello"])", "object"},
      {R"("hello")", "object"},
      {"null", "object"},
      {"{\"t\":\"hello\",\"fragment\":\"\xff\xfe\"}", "JSON"},  // not UTF-8
      {"{\"t\":\"he\xc0\xafllo\"}", "JSON"},                    // an overlong form
      {R"({"t":"paint","x":1e400,"y":0})", "JSON"},
      // the name
      {R"({})", "'t'"},
      {R"({"t":5})", "'t'"},
      {R"({"t":null})", "'t'"},
      {R"({"t":"launch"})", "unknown message"},
      {R"({"t":"HELLO"})", "unknown message"},
      {R"({"t":"hello "})", "unknown message"},
      // hello
      {R"({"t":"hello","fragment":7})", "fragment"},
      {R"({"t":"hello","fragment":null})", "fragment"},
      {R"({"t":"hello","fragment":")" + std::string(kLargestFragmentBytes + 1, 'a') + "\"}",
       "fragment"},
      {R"({"t":"hello","token":"x"})", "unknown field"},
      // set
      {R"({"t":"set"})", "state"},
      {R"({"t":"set","state":"space=filtered"})", "state"},
      {R"({"t":"set","state":["space","filtered"]})", "state"},
      {R"({"t":"set","state":{"space":1}})", "value of 'space'"},
      {R"({"t":"set","state":{"space":["filtered"]}})", "value of 'space'"},
      {R"({"t":"set","state":{"":"x"}})", "name"},
      {R"({"t":"set","state":{")" + std::string(kLongestSettingName + 1, 'n') + R"(":"x"}})",
       "name"},
      {R"({"t":"set","state":{"space":")" + std::string(kLongestSettingValue + 1, 'v') + "\"}}",
       "too long"},
      {R"({"t":"set","state":{)" + manySettings + "}}", "names"},
      {R"({"t":"set","state":{},"more":1})", "unknown field"},
      // key
      {R"({"t":"key"})", "'key'"},
      {R"({"t":"key","key":""})", "'key'"},
      {R"({"t":"key","key":"ab"})", "'key'"},
      {R"({"t":"key","key":99})", "'key'"},
      {R"({"t":"key","key":"\n"})", "printable"},
      {R"({"t":"key","key":"\u0000"})", "printable"},
      {"{\"t\":\"key\",\"key\":\"\xc3\xa9\"}", "'key'"},  // one character, two bytes
      // view
      {R"({"t":"view","level":0,"tiles":[]})", "'pane'"},
      {R"({"t":"view","pane":0,"tiles":[]})", "'level'"},
      {R"({"t":"view","pane":0,"level":0})", "'tiles'"},
      {R"({"t":"view","pane":2,"level":0,"tiles":[]})", "'pane'"},
      {R"({"t":"view","pane":-1,"level":0,"tiles":[]})", "'pane'"},
      {R"({"t":"view","pane":0.0,"level":0,"tiles":[]})", "'pane'"},
      {R"({"t":"view","pane":"0","level":0,"tiles":[]})", "'pane'"},
      {R"({"t":"view","pane":0,"level":-1,"tiles":[]})", "'level'"},
      {R"({"t":"view","pane":0,"level":33,"tiles":[]})", "'level'"},
      {R"({"t":"view","pane":0,"level":18446744073709551615,"tiles":[]})", "'level'"},
      {R"({"t":"view","pane":0,"level":1.5,"tiles":[]})", "'level'"},
      {R"({"t":"view","pane":0,"level":0,"tiles":{}})", "'tiles'"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[0,1]})", "tile"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0]]})", "tile"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,1,2,3]]})", "tile"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,"1"]]})", "tile"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,1.5]]})", "tile"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[-1,0]]})", "range"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,8388608]]})", "range"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,0,-2]]})", "revision"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[[0,0,2147483648]]})", "revision"},
      {R"({"t":"view","pane":0,"level":0,"tiles":[)" + tooManyTiles + "]}", "tiles"},
      // paint, mask, readout
      {R"({"t":"paint","x":1})", "'y'"},
      {R"({"t":"paint","x":"1","y":2})", "'x'"},
      {R"({"t":"paint","x":null,"y":2})", "'x'"},
      {R"({"t":"paint","x":1,"y":1000000001})", "'y'"},
      {R"({"t":"paint","x":1,"y":2,"value":1})", "unknown field"},
      {R"({"t":"mask","x0":0,"y0":0,"x1":1,"y1":1})", "'pass'"},
      {R"({"t":"mask","x0":0,"y0":0,"x1":1,"y1":1,"pass":1})", "'pass'"},
      {R"({"t":"mask","x0":0,"y0":0,"x1":1,"pass":false})", "'y1'"},
      {R"({"t":"mask","x0":true,"y0":0,"x1":1,"y1":1,"pass":false})", "'x0'"},
      {R"({"t":"readout","x":1,"y":1})", "'pane'"},
      {R"({"t":"readout","pane":3,"x":1,"y":1})", "'pane'"},
      {R"({"t":"readout","pane":0,"x":1})", "'y'"},
      // frame, save, quit
      {R"({"t":"frame"})", "'frame'"},
      {R"({"t":"frame","frame":-1})", "'frame'"},
      {R"({"t":"frame","frame":1000000001})", "'frame'"},
      {R"({"t":"frame","frame":"2"})", "'frame'"},
      {R"({"t":"save","files":["a"]})", "unknown field"},
      {R"({"t":"quit","now":true})", "unknown field"},
      // nesting and size
      {R"({"t":"hello","fragment":"x","deep":[[[1]]]})", "deep"},
      {std::string(5000, '[') + std::string(5000, ']'), "8 KiB"},
      {std::string(200, '[') + std::string(200, ']'), "deep"},
      {R"({"t":"hello","fragment":")" + std::string(kLargestMessageBytes, 'a') + "\"}", "8 KiB"},
  };
  // A new message and reason for each text keep one case from colouring the next. EXPECT lets the
  // loop go on after a failure, and substr holds the printed text to 120 bytes, since some cases
  // run to thousands.
  for (const CASE& c : cases) {
    CLIENT_MESSAGE message;
    std::string reason;
    EXPECT_FALSE(parseClientMessage(c.text, message, reason)) << c.text.substr(0, 120);
    EXPECT_NE(reason.find(c.reasonHolds), std::string::npos)
        << c.text.substr(0, 120) << " gave the reason: " << reason;
  }
}

}  // namespace

// The session driver with the server's side replaced by a recorder of the
// frames each page is sent: a page's hello gets it the state (the colour
// maps in its first only, its messages counted), every command a state of
// its own, a view its tiles and then `viewed`, a stroke only the tiles over
// the cells it changed (by what the connection was sent or by the revision
// the page says it holds), a newer view the older's tiles dropped, and a
// bad message or one before hello the connection's close.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EXPLORER_SESSION.h"
#include "WEB_SESSION_DRIVER.h"
#include "WEB_TILES.h"
#include "fft_reference.h"

namespace {

using JSON = nlohmann::json;

// The pages' frames as the driver hands them out; tiles are pulled at once.
struct RECORDER : WEB_OUTBOX {
  WEB_SESSION_DRIVER* driver = nullptr;
  bool pullAtOnce = true;
  std::map<int, std::vector<WEB_FRAME>> frames;
  std::map<int, std::vector<int>> replaced;  // panes whose view was replaced

  void send(int client, WEB_FRAME frame) override { frames[client].push_back(std::move(frame)); }
  void tilesWaiting(int client) override {
    if (!pullAtOnce) {
      return;
    }
    WEB_FRAME frame;
    while (driver->nextTileFrame(client, frame)) {
      frames[client].push_back(frame);
    }
  }
  void viewReplaced(int client, int pane) override { replaced[client].push_back(pane); }

  std::vector<WEB_FRAME> take(int client) {
    std::vector<WEB_FRAME> taken = std::move(frames[client]);
    frames[client].clear();
    return taken;
  }
};

struct FIXTURE {
  EXPLORER_SESSION session;
  RECORDER outbox;
  WEB_SESSION_DRIVER driver{session, outbox};

  // A lopsided picture two tiles wide at level 0.
  FIXTURE() {
    outbox.driver = &driver;
    LOADED_FIELD picture;
    picture.cells = lopsidedField(300, 70, 5);
    picture.info.picture = true;
    session.model.adopt(std::move(picture), "lopsided");
  }
  bool receive(int client, const std::string& text) {
    std::string reason;
    return driver.receive(client, text, reason);
  }
  void greet(int client) {
    driver.connect(client);
    ASSERT_TRUE(receive(client, R"({"t":"hello"})"));
    driver.sendState();
  }
};

std::vector<JSON> statesOf(const std::vector<WEB_FRAME>& frames) {
  std::vector<JSON> states;
  for (const WEB_FRAME& frame : frames) {
    if (frame.kind == FRAME_KIND::STATE) {
      states.push_back(JSON::parse(frame.bytes));
    }
  }
  return states;
}

// The tiles' (column, row) and the `viewed` messages, in order.
struct SENT {
  std::vector<TILE_HEADER> tiles;
  std::vector<JSON> viewed;
};
SENT sentOf(const std::vector<WEB_FRAME>& frames) {
  SENT sent;
  for (const WEB_FRAME& frame : frames) {
    if (frame.kind == FRAME_KIND::TILE) {
      TILE_HEADER header;
      EXPECT_TRUE(
          decodeTileHeader(std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.end()), header));
      sent.tiles.push_back(header);
    } else if (frame.kind == FRAME_KIND::VIEWED) {
      sent.viewed.push_back(JSON::parse(frame.bytes));
    }
  }
  return sent;
}

TEST(WebSessionDriver, HelloGetsTheStateAndEachCommandOneOfItsOwn) {
  FIXTURE f;
  f.greet(1);
  std::vector<JSON> states = statesOf(f.outbox.take(1));
  ASSERT_EQ(states.size(), 1u);
  const JSON state = states[0];  // a copy: states is read again below
  EXPECT_EQ(state["t"], "state");
  EXPECT_EQ(state["width"], 300);
  EXPECT_EQ(state["height"], 70);
  EXPECT_EQ(state["answered"], 1);
  EXPECT_TRUE(state.contains("mapTables"));
  // 257 colours of 3 bytes in base64
  EXPECT_EQ(state["mapTables"]["grey"].get<std::string>().size(), 1028u);
  EXPECT_EQ(state["panes"][0]["view"], "picture");
  EXPECT_EQ(state["panes"][1]["view"], "magnitude");
  EXPECT_EQ(state["panes"][1]["pooling"], "largest");
  EXPECT_EQ(state["panes"][0]["levels"][0], JSON({300, 70}));
  EXPECT_EQ(state["panes"][0]["levels"][1], JSON({150, 35}));
  EXPECT_EQ(state["panes"][0]["levels"].back(), JSON({1, 1}));
  EXPECT_EQ(state["panes"][0]["tileSide"], 256);
  EXPECT_TRUE(state["profile"][0][2].is_null());  // bin 0's infinite period
  EXPECT_EQ(state["fragment"],
            "space=picture&spectrum=magnitude&colormap=own&nofilter=on&"
            "window=none&periodic-smooth=off");

  // a second page: its own first state has the maps, the first page's second none
  f.greet(2);
  states = statesOf(f.outbox.take(2));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(states[0].contains("mapTables"));
  EXPECT_TRUE(f.outbox.take(1).empty());  // nothing changed for the first

  ASSERT_TRUE(f.receive(1, R"({"t":"key","key":"s"})"));
  ASSERT_TRUE(f.driver.stateDue());
  f.driver.sendState();
  states = statesOf(f.outbox.take(1));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states[0].contains("mapTables"));
  EXPECT_EQ(states[0]["answered"], 2);
  EXPECT_EQ(states[0]["panes"][0]["view"], "filtered");
  EXPECT_GT(states[0]["revision"].get<long>(), state["revision"].get<long>());
  EXPECT_EQ(statesOf(f.outbox.take(2)).size(), 1u);  // every page sees the change

  // a command that changes nothing still gets its page a state, and only it
  ASSERT_TRUE(f.receive(2, R"({"t":"set","state":{"space":"filtered"}})"));
  f.driver.sendState();
  states = statesOf(f.outbox.take(2));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["answered"], 2);
  EXPECT_TRUE(f.outbox.take(1).empty());
}

TEST(WebSessionDriver, BadSetsAndKeysAnswerTheirPageOnly) {
  FIXTURE f;
  f.greet(1);
  f.greet(2);
  f.outbox.take(1);
  f.outbox.take(2);
  ASSERT_TRUE(f.receive(1, R"({"t":"set","state":{"lowpass":"-1","space":"smooth"}})"));
  ASSERT_TRUE(f.receive(1, R"({"t":"key","key":"Z"})"));
  ASSERT_TRUE(f.receive(1, R"({"t":"key","key":"m"})"));
  ASSERT_TRUE(f.receive(1, R"({"t":"frame","frame":3})"));
  std::vector<std::string> messages;
  for (const WEB_FRAME& frame : f.outbox.take(1)) {
    const JSON json = JSON::parse(frame.bytes);
    if (json["t"] == "message") {
      messages.push_back(json["text"]);
    }
  }
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[0].find("lowpass"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("'Z'"), std::string::npos) << messages[1];
  EXPECT_NE(messages[3].find("no frame 3"), std::string::npos) << messages[3];
  EXPECT_EQ(f.session.spaceView, VIEW::PICTURE);
  EXPECT_TRUE(f.outbox.take(2).empty());
}

TEST(WebSessionDriver, AViewGetsItsTilesThenViewedAndAStrokeOnlyTheTilesItChanged) {
  FIXTURE f;
  f.greet(1);
  f.outbox.take(1);
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":0,"level":0,"tiles":[[0,0],[1,0],[2,0],[0,1]]})"));
  SENT sent = sentOf(f.outbox.take(1));
  ASSERT_EQ(sent.tiles.size(), 2u);  // (2, 0) and (0, 1) lie outside the level
  EXPECT_EQ(sent.tiles[0].column, 0);
  EXPECT_EQ(sent.tiles[0].width, 256);
  EXPECT_EQ(sent.tiles[1].column, 1);
  EXPECT_EQ(sent.tiles[1].width, 44);
  EXPECT_EQ(sent.tiles[1].height, 70);
  ASSERT_EQ(sent.viewed.size(), 1u);
  EXPECT_EQ(sent.viewed[0]["pane"], 0);
  EXPECT_EQ(sent.viewed[0]["view"], 1);
  EXPECT_EQ(sent.viewed[0]["level"], 0);
  const long revision = f.session.panes[0].revision();
  EXPECT_EQ(sent.viewed[0]["revision"], revision);
  EXPECT_EQ(sent.tiles[0].revision, revision);

  // the same view again: nothing changed, nothing sent but `viewed`
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":0,"level":0,"tiles":[[0,0],[1,0]]})"));
  sent = sentOf(f.outbox.take(1));
  EXPECT_TRUE(sent.tiles.empty());
  ASSERT_EQ(sent.viewed.size(), 1u);
  EXPECT_EQ(sent.viewed[0]["view"], 2);

  // a dab at cell (280, 30): only tile (1, 0) of level 0, and the one tile of level 1
  ASSERT_TRUE(f.receive(1, R"({"t":"paint","x":280.5,"y":30.2})"));
  f.driver.sendState();
  const long painted = f.session.panes[0].revision();
  ASSERT_GT(painted, revision);
  f.outbox.take(1);
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":0,"level":0,"tiles":[[0,0],[1,0]]})"));
  sent = sentOf(f.outbox.take(1));
  ASSERT_EQ(sent.tiles.size(), 1u);
  EXPECT_EQ(sent.tiles[0].column, 1);
  EXPECT_EQ(sent.tiles[0].revision, painted);
  ASSERT_EQ(sent.viewed.size(), 1u);
  EXPECT_EQ(sent.viewed[0]["revision"], painted);

  // a page that says what it holds: -1 none, the old revision the stroke's tile
  ASSERT_TRUE(f.receive(1, "{\"t\":\"view\",\"pane\":0,\"level\":0,\"tiles\":[[0,0,-1],[1,0," +
                               std::to_string(revision) + "]]}"));
  sent = sentOf(f.outbox.take(1));
  ASSERT_EQ(sent.tiles.size(), 2u);
  ASSERT_TRUE(f.receive(1, "{\"t\":\"view\",\"pane\":0,\"level\":0,\"tiles\":[[0,0," +
                               std::to_string(revision) + "],[1,0," + std::to_string(painted) +
                               "]]}"));
  sent = sentOf(f.outbox.take(1));
  EXPECT_TRUE(sent.tiles.empty());  // (0, 0) did not change since `revision`
}

TEST(WebSessionDriver, ANewerViewLeavesTheOldersTilesUnwantedAndTheirRecordsForgotten) {
  FIXTURE f;
  f.outbox.pullAtOnce = false;
  f.greet(1);
  f.outbox.take(1);
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":1,"level":0,"tiles":[[0,0],[1,0]]})"));
  WEB_FRAME first;
  ASSERT_TRUE(f.driver.nextTileFrame(1, first));
  ASSERT_EQ(first.kind, FRAME_KIND::TILE);
  EXPECT_EQ(first.tile.pane, 1);
  EXPECT_TRUE(f.driver.tileWanted(1, first.tile));
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":1,"level":1,"tiles":[[0,0]]})"));
  EXPECT_EQ(f.outbox.replaced[1], (std::vector<int>{1, 1}));
  EXPECT_FALSE(f.driver.tileWanted(1, first.tile));  // another level now
  f.driver.tileDropped(1, first.tile);               // the connection let it go
  WEB_FRAME next;
  ASSERT_TRUE(f.driver.nextTileFrame(1, next));
  EXPECT_EQ(next.tile.level, 1);  // the older view's second tile never comes
  ASSERT_TRUE(f.driver.nextTileFrame(1, next));
  EXPECT_EQ(next.kind, FRAME_KIND::VIEWED);
  EXPECT_EQ(JSON::parse(next.bytes)["view"], 2);
  EXPECT_FALSE(f.driver.nextTileFrame(1, next));
  // the dropped tile was never taken as sent: asked again, it comes
  ASSERT_TRUE(f.receive(1, R"({"t":"view","pane":1,"level":0,"tiles":[[0,0]]})"));
  ASSERT_TRUE(f.driver.nextTileFrame(1, next));
  EXPECT_EQ(next.kind, FRAME_KIND::TILE);
  EXPECT_TRUE(next.tile == first.tile);
}

TEST(WebSessionDriver, AViewFinerThanTheFinestMadeMakesThatLevel) {
  // a field wide enough that its views are first made from level 1 up
  EXPLORER_SESSION session;
  RECORDER outbox;
  WEB_SESSION_DRIVER driver(session, outbox);
  outbox.driver = &driver;
  LOADED_FIELD picture;
  picture.cells = lopsidedField(4096, 3, 9);
  picture.info.picture = true;
  session.model.adopt(std::move(picture), "wide");
  driver.connect(1);
  std::string reason;
  ASSERT_TRUE(driver.receive(1, R"({"t":"hello"})", reason));
  driver.sendState();
  std::vector<JSON> states = statesOf(outbox.take(1));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["panes"][0]["finest"], 1);
  EXPECT_EQ(states[0]["panes"][0]["levels"][0], JSON({4096, 3}));
  ASSERT_TRUE(driver.receive(1, R"({"t":"view","pane":0,"level":0,"tiles":[[15,0]]})", reason));
  SENT sent = sentOf(outbox.take(1));
  ASSERT_EQ(sent.tiles.size(), 1u);
  EXPECT_EQ(sent.tiles[0].level, 0);
  EXPECT_EQ(sent.tiles[0].column, 15);
  EXPECT_EQ(sent.tiles[0].width, 256);
  EXPECT_EQ(sent.tiles[0].height, 3);
  ASSERT_TRUE(driver.stateDue());  // the pane changed: every page is told
  driver.sendState();
  states = statesOf(outbox.take(1));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["panes"][0]["finest"], 0);
}

TEST(WebSessionDriver, BadMessagesAndThoseBeforeHelloCloseTheConnection) {
  FIXTURE f;
  f.driver.connect(1);
  std::string reason;
  EXPECT_FALSE(f.driver.receive(1, R"({"t":"key","key":"s"})", reason));
  EXPECT_NE(reason.find("before hello"), std::string::npos) << reason;
  EXPECT_EQ(f.session.spaceView, VIEW::PICTURE);
  ASSERT_TRUE(f.driver.receive(1, R"({"t":"hello"})", reason));
  EXPECT_FALSE(f.driver.receive(1, R"({"t":"key","key":"ss"})", reason));
  EXPECT_FALSE(f.driver.receive(1, "{\"t\":", reason));
  EXPECT_FALSE(f.driver.receive(7, R"({"t":"hello"})", reason));  // never connected
}

TEST(WebSessionDriver, SaveSendsTheShownViewsFilesAndQuitEnds) {
  FIXTURE f;
  f.greet(1);
  f.outbox.take(1);
  ASSERT_TRUE(f.receive(1, R"({"t":"save"})"));
  ASSERT_TRUE(f.receive(1, R"({"t":"key","key":"w"})"));
  std::vector<std::string> names;
  for (const WEB_FRAME& frame : f.outbox.take(1)) {
    if (frame.kind == FRAME_KIND::FILE) {
      ASSERT_EQ(frame.bytes.compare(0, 4, "FVF1"), 0);
      const uint32_t length =
          static_cast<uint8_t>(frame.bytes[4]) | static_cast<uint8_t>(frame.bytes[5]) << 8;
      names.push_back(frame.bytes.substr(8, length));
      EXPECT_GT(frame.bytes.size(), 8u + length) << names.back();
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "explorer_space_1.png", "explorer_space_1.npy", "explorer_spectrum_1.png",
                "explorer_spectrum_1.npy", "explorer_picture_1.png", "explorer_filtered_1.png",
                "explorer_weights_1.png", "explorer_profile_1.csv", "explorer_space_2.png",
                "explorer_space_2.npy", "explorer_spectrum_2.png", "explorer_spectrum_2.npy",
                "explorer_picture_2.png", "explorer_filtered_2.png", "explorer_weights_2.png",
                "explorer_profile_2.csv"}));
  EXPECT_FALSE(f.driver.quitting());
  ASSERT_TRUE(f.receive(1, R"({"t":"quit"})"));
  EXPECT_TRUE(f.driver.quitting());
}

}  // namespace

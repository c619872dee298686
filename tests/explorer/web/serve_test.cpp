// The real fieldexplorer --serve 127.0.0.1:0 on small lopsided pictures,
// talked to as a browser would, with the test's own Beast client: HTTP
// needs the token (403 without it), sets the cookie the page's other files
// load with, serves only the web folder's files; a page's WebSocket gets
// the state, tiles whose cells are the --save views' bytes, a state changed
// by a key, only the changed tile after a stroke, the readout, the save's
// files with the bytes --save writes; a bad message closes only its own
// connection; quit and the signals end it with status 0; a stack plays and
// a live stream is followed on the server's timers; more than 128
// connections are closed at once; wrong setups are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "explorer_reference.h"
#include "explorer_run.h"
#include "file_bytes.h"
#include "served_explorer.h"
#include "stream_producer.h"
#include "temp_dir.h"
#include "web_test_client.h"

namespace {

namespace http = boost::beast::http;
using JSON = nlohmann::json;

const std::string kProgram = FIELDEXPLORER_PATH;
// With tiles 256 cells wide, the 300 columns split into a full tile and one of 44, so a mix-up of
// tile width and picture width shows in the cells. The 70 rows fit in one tile row.
const int kW = 300, kH = 70;  // two tiles across at level 0, one up
// Answers are compared with this text whole, and its words "test page" are looked for in refusals,
// where they must not appear.
const char* const kIndex = "<!DOCTYPE html><title>test page</title>";

// The seed fixes the sequence of std::mt19937, so a picture is the same on each run, while seeds
// 11 and 12 give two different frames.
std::vector<unsigned char> lopsidedPicture(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned> samples(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < samples.size(); i++) {
    // a gradient with noise on it: no two rows or columns alike
    samples[i] = static_cast<unsigned>((i % kW) * 200 / kW + (i / kW) + random() % 40) % 256;
  }
  return pngPicture(kW, kH, 8, 0, samples);
}

// A folder with the picture, a web folder of a page and a script, and
// files and links beside it that no request may reach.
struct SETUP {
  TempDir folder;
  std::string web;
  // The folders come before the files written into them. secret.html really exists beside the web
  // folder, and link.html inside it points there, so a 404 for either path means the server
  // refused it, not that there was nothing to find.
  SETUP() {
    writeBytes(folder.file("lopsided.png"), lopsidedPicture(11));
    web = folder.file("web");
    mkdir(web.c_str(), 0755);
    mkdir((web + "/js").c_str(), 0755);
    writeBytes(web + "/index.html",
               std::vector<unsigned char>(kIndex, kIndex + std::strlen(kIndex)));
    writeBytes(web + "/js/main.js", {'/', '/', '1'});
    writeBytes(folder.file("secret.html"), {'s'});
    symlink(folder.file("secret.html").c_str(), (web + "/link.html").c_str());
  }
};

// start() fills all three fields. The port is known only then, because the server is asked for
// port 0 and the system picks a free one.
struct SERVER {
  std::unique_ptr<SERVED_EXPLORER> process;
  int port = 0;
  std::string token;
  HEADERS cookie() const { return {{"Cookie", "fieldexplorer_token=" + token}}; }
  // What a WebSocket upgrade needs: the token's cookie and the page's own origin, which includes
  // the port. Call it only after start() has set both.
  HEADERS pageHeaders() const {
    return {{"Cookie", "fieldexplorer_token=" + token},
            {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
  }
};

// Starts the server on the arguments (files last) with the setup's web
// folder and no display, and waits for its Serving line.
void start(SETUP& setup, const std::vector<std::string>& arguments, SERVER& server,
           std::vector<std::pair<std::string, std::string>> environment = {}) {
  std::vector<std::string> all = {"--serve", "127.0.0.1:0"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  environment.push_back({"FIELDEXPLORER_WEB", setup.web});
  environment.push_back({"DISPLAY", ""});
  server.process =
      std::make_unique<SERVED_EXPLORER>(kProgram, all, setup.folder.path(), environment);
  std::string line;
  // gtest's ASSERT macros work only in functions returning void, so the port and token go back
  // through the server argument.
  ASSERT_TRUE(server.process->waitForLine(" Serving on", 60, line))
      << server.process->output() << server.process->errors();
  ASSERT_TRUE(SERVED_EXPLORER::parseServing(line, server.port, server.token)) << line;
}

// The server ends with status 0 and its last line.
void expectStopped(SERVED_EXPLORER& process) {
  // The exit is awaited before the output is searched, because the last line is written while the
  // server is shutting down. The status starts at -1 so that an unset one cannot pass for 0.
  int status = -1;
  ASSERT_TRUE(process.waitExit(30, status));
  EXPECT_EQ(status, 0) << process.errors();
  EXPECT_NE(process.output().find(" Stopped serving"), std::string::npos) << process.output();
}

void expectStoppedBy(SERVED_EXPLORER& process, int signal) {
  process.signal(signal);
  expectStopped(process);
}

// Beast gives an empty string for a field the answer doesn't have, so comparing with "" checks
// that a header is absent.
std::string header(const HTTP_ANSWER& answer, http::field field) {
  return std::string(answer[field]);
}

// Each digit adds 6 bits, and a byte is taken off the top whenever 8 or more are waiting. For "TW"
// the digits are 19 and 22, the group is 1238 with 12 bits, and 1238 >> 4 gives 77, the letter M,
// with 4 bits left over.
std::vector<uint8_t> base64Decoded(const std::string& text) {
  std::vector<uint8_t> bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || at == nullptr) {
      break;
    }
    // Bits already used are not cleared: they move up and fall off the unsigned value, and the
    // cast to uint8_t below keeps only the 8 that count.
    group = group << 6 | static_cast<unsigned>(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// Reads frames until `take` says stop (true); false at the deadline or on a close.
bool readUntil(TEST_SOCKET& socket, const std::function<bool(const std::string&, bool)>& take,
               double seconds = 30) {
  // One deadline covers all the frames together, so a steady flow of frames that `take` doesn't
  // want cannot keep a test waiting for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string bytes;
    bool binary = false;
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // The clock may pass the deadline between the loop's test and here, so the wait is held to at
    // least 0.01 s and never goes to zero or below.
    if (!socket.read(bytes, binary, std::max(0.01, left))) {
      return false;
    }
    // Frames shown to `take` are used up, wanted or not. Those after the one that stopped the
    // reading stay for the next call.
    if (take(bytes, binary)) {
      return true;
    }
  }
  return false;
}

// The next state (texts of other kinds and binary frames passed over).
bool nextState(TEST_SOCKET& socket, JSON& state, double seconds = 30) {
  // This gives the next state in order of arrival, not the newest. After a change several older
  // states may still be queued, which is why some tests look through many of them in a loop.
  return readUntil(
      socket,
      [&](const std::string& bytes, bool binary) {
        if (binary) {
          return false;
        }
        const JSON json = JSON::parse(bytes);
        if (json["t"] != "state") {
          return false;
        }
        // Assigned only for a state message, so when the call returns false the caller still holds
        // the state it had before.
        state = json;
        return true;
      },
      seconds);
}

// Connects, says hello and takes the first state, stopping at the first step that fails. The hello
// counts as an answered message, so the state of a new page has `answered` at 1.
bool openPage(const SERVER& server, TEST_SOCKET& socket, JSON& state) {
  int refusal = 0;
  return socket.open(server.port, "/socket", server.pageHeaders(), refusal) &&
         socket.sendText(R"({"t":"hello"})") && nextState(socket, state);
}

// A pane's level-0 cells (kW x kH codes, row 0 at the bottom) from the
// tiles that come before its `viewed`, and how many came.
struct PANE_CELLS {
  // Cells of a tile that doesn't come stay 0. After a stroke that resends one tile, only that
  // tile's columns mean anything.
  std::vector<uint16_t> codes = std::vector<uint16_t>(static_cast<size_t>(kW) * kH, 0);
  int tiles = 0;
  std::vector<int> columns;
  long revision = -1;
};

// Asks for both level-0 tiles of a pane and gathers what comes up to that pane's `viewed`. Tiles
// and columns add up over calls, so a count for one request needs a new PANE_CELLS.
bool viewPane(TEST_SOCKET& socket, int pane, PANE_CELLS& cells) {
  if (!socket.sendText("{\"t\":\"view\",\"pane\":" + std::to_string(pane) +
                       ",\"level\":0,\"tiles\":[[0,0],[1,0]]}")) {
    return false;
  }
  return readUntil(socket, [&](const std::string& bytes, bool binary) {
    if (!binary) {
      // State messages that arrive among the tiles are dropped here, so a nextState() afterwards
      // waits for a later one.
      const JSON json = JSON::parse(bytes);
      if (json["t"] == "viewed" && json["pane"] == pane) {
        cells.revision = json["revision"];
        return true;
      }
      return false;
    }
    // A tile frame has its tag in bytes 0 to 3, the pane in byte 4, then little-endian 32-bit
    // numbers from byte 8: level, column, row, width and height. The cells start at byte 32, two
    // bytes each, low byte first.
    EXPECT_EQ(bytes.compare(0, 4, "FVT1"), 0);
    // Each char goes through uint8_t first. Where char is signed, a byte such as 0x90 would
    // otherwise widen to a negative number and set all the bits above it.
    auto u32 = [&](size_t at) {
      return static_cast<int>(
          static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
          static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), pane);
    EXPECT_EQ(u32(8), 0);  // level
    const int column = u32(12), row = u32(16), width = u32(20), height = u32(24);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(width, column == 0 ? 256 : kW - 256);
    EXPECT_EQ(height, kH);
    // The second tile has 44 x 70 cells, so its frame is 32 + 6160 = 6192 bytes. The first, 256
    // wide, has 32 + 35840 = 35872.
    EXPECT_EQ(bytes.size(), 32u + 2u * width * height);
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        const size_t at = 32 + 2 * (static_cast<size_t>(y) * width + x);
        // The tile's own x is moved to its place in the picture: column 1, x 24, y 30 lands at 30
        // * 300 + 256 + 24 = 9280.
        cells.codes[static_cast<size_t>(y) * kW + column * 256 + x] = static_cast<uint16_t>(
            static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
      }
    }
    cells.tiles++;
    cells.columns.push_back(column);
    // A tile never ends the reading: only `viewed` tells that no more of them follow for this
    // request.
    return false;
  });
}

TEST(ServeProgram, HttpNeedsTheTokenAndServesOnlyThePagesFiles) {
  SETUP setup;
  SERVER server;
  start(setup, {"lopsided.png"}, server);
  ASSERT_EQ(server.token.size(), 32u);
  HTTP_ANSWER answer;
  // without the token, or a wrong one: 403, no data, no cookie
  for (const std::string& target :
       {std::string("/"), std::string("/index.html"), std::string("/js/main.js"),
        std::string("/?token=") + std::string(32, '0'), std::string("/?token="),
        "/?token=" + server.token.substr(0, 31), std::string("/socket")}) {
    // The wrong tokens are one of the right length, an empty one and the real one short of its
    // last character, so comparing only as much as was sent would not pass.
    ASSERT_TRUE(httpRequest(server.port, http::verb::get, target, {}, answer)) << target;
    EXPECT_EQ(answer.result_int(), 403u) << target;
    EXPECT_EQ(answer.body().find("test page"), std::string::npos);
    EXPECT_EQ(header(answer, http::field::set_cookie), "") << target;
  }
  // A wrong token is refused in the cookie too, not only in the query.
  ASSERT_TRUE(httpRequest(server.port, http::verb::get, "/",
                          {{"Cookie", "fieldexplorer_token=" + std::string(32, 'a')}}, answer));
  EXPECT_EQ(answer.result_int(), 403u);

  // the page with the token in the query sets the cookie
  ASSERT_TRUE(httpRequest(server.port, http::verb::get, "/?token=" + server.token, {}, answer));
  EXPECT_EQ(answer.result_int(), 200u);
  EXPECT_EQ(answer.body(), kIndex);
  // The whole header is compared, attributes included: HttpOnly hides the cookie from the page's
  // scripts, and SameSite=Strict keeps browsers from sending it with requests that other sites
  // start.
  EXPECT_EQ(header(answer, http::field::set_cookie),
            "fieldexplorer_token=" + server.token + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(header(answer, http::field::content_type), "text/html; charset=utf-8");
  EXPECT_EQ(header(answer, http::field::cache_control), "no-store");
  EXPECT_EQ(std::string(answer["X-Content-Type-Options"]), "nosniff");
  // frame-ancestors is 'none' here because FIELDEXPLORER_FRAME_ANCESTORS is not set. The last test
  // of the file sets it and expects its value in this place.
  EXPECT_EQ(std::string(answer["Content-Security-Policy"]),
            "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
            "base-uri 'self'; frame-ancestors 'none'");

  // the other files with the cookie alone
  ASSERT_TRUE(httpRequest(server.port, http::verb::get, "/js/main.js", server.cookie(), answer));
  EXPECT_EQ(answer.result_int(), 200u);
  EXPECT_EQ(answer.body(), "//1");
  EXPECT_EQ(header(answer, http::field::content_type), "text/javascript; charset=utf-8");
  EXPECT_EQ(header(answer, http::field::set_cookie), "");
  EXPECT_EQ(std::string(answer["X-Content-Type-Options"]), "nosniff");
  // A HEAD answer carries no body, so its Content-Length is what shows that the page was found and
  // measured.
  ASSERT_TRUE(httpRequest(server.port, http::verb::head, "/index.html", server.cookie(), answer));
  EXPECT_EQ(answer.result_int(), 200u);
  EXPECT_EQ(header(answer, http::field::content_length), std::to_string(std::strlen(kIndex)));

  // nothing else
  struct REFUSED {
    http::verb method;
    const char* target;
    unsigned status;
  };
  // These requests all carry the right cookie, so the status speaks for the path or the method
  // alone. "%2e%2e" decodes to ".." at once and "%252e" only if decoded twice. /socket gets 403 as
  // a plain GET without an Origin.
  const REFUSED refused[] = {
      {http::verb::get, "/js/", 404},
      {http::verb::get, "/js", 404},
      {http::verb::get, "/../secret.html", 404},
      {http::verb::get, "/%2e%2e/secret.html", 404},
      {http::verb::get, "/%252e%252e/secret.html", 404},
      {http::verb::get, "/link.html", 404},
      {http::verb::get, "/absent.js", 404},
      {http::verb::get, "/js\\main.js", 404},
      {http::verb::post, "/", 405},
      {http::verb::put, "/index.html", 405},
      {http::verb::get, "/socket", 403},
  };
  for (const REFUSED& r : refused) {
    ASSERT_TRUE(httpRequest(server.port, r.method, r.target, server.cookie(), answer)) << r.target;
    EXPECT_EQ(answer.result_int(), r.status) << r.target;
    EXPECT_EQ(std::string(answer["X-Content-Type-Options"]), "nosniff") << r.target;
  }

  // a head over 8 KiB: 431 and the connection closed; garbage: 400
  const std::string big = rawExchange(
      server.port, "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n");
  // The first 12 characters are the version, a space and the three-digit status.
  EXPECT_EQ(big.compare(0, 12, "HTTP/1.1 431"), 0) << big.substr(0, 80);
  const std::string garbage = rawExchange(server.port, "NOT HTTP AT ALL\r\n\r\n");
  EXPECT_EQ(garbage.compare(0, 12, "HTTP/1.1 400"), 0) << garbage.substr(0, 80);
  // a connection that sends nothing is closed (after 10 s)
  EXPECT_EQ(rawExchange(server.port, "", 30), "");

  // the WebSocket only from the page's own origin, with the token
  struct UPGRADE {
    HEADERS headers;
    bool opens;
  };
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
  int refusal0 = 0;
  // Each refused row lacks the cookie or the Origin, or has an origin that differs in host, port
  // or scheme. The row with origin + "0" turns a port such as 40001 into 400010, which a
  // comparison of beginnings alone would let through.
  const UPGRADE upgrades[] = {
      {{{"Origin", origin}}, false},
      {{{"Cookie", "fieldexplorer_token=" + server.token}}, false},
      {{{"Cookie", "fieldexplorer_token=" + server.token}, {"Origin", "http://evil.example"}},
       false},
      {{{"Cookie", "fieldexplorer_token=" + server.token}, {"Origin", origin + "0"}}, false},
      {{{"Cookie", "fieldexplorer_token=" + server.token},
        {"Origin", "https://127.0.0.1:" + std::to_string(server.port)}},
       false},
      {{{"Cookie", "fieldexplorer_token=" + server.token}, {"Origin", origin}}, true},
  };
  for (const UPGRADE& u : upgrades) {
    TEST_SOCKET socket;
    int refusal = 0;
    EXPECT_EQ(socket.open(server.port, "/socket", u.headers, refusal), u.opens);
    if (!u.opens) {
      // The refusal comes as an HTTP status in place of the upgrade, so it is 403 and not a
      // WebSocket close code.
      EXPECT_EQ(refusal, 403);
    }
  }
  TEST_SOCKET elsewhere;
  // With the right cookie and origin only the path is wrong, so the answer is 404, not 403.
  EXPECT_FALSE(elsewhere.open(
      server.port, "/", {{"Cookie", "fieldexplorer_token=" + server.token}, {"Origin", origin}},
      refusal0));
  EXPECT_EQ(refusal0, 404);
  TEST_SOCKET byQuery;
  int refusal = 0;
  // The token in the query does instead of the cookie, but the Origin is sent all the same.
  EXPECT_TRUE(
      byQuery.open(server.port, "/socket?token=" + server.token, {{"Origin", origin}}, refusal));
  expectStoppedBy(*server.process, SIGTERM);
}

TEST(ServeProgram, APageDrivesTheSessionOverItsWebSocket) {
  SETUP setup;
  // the references: what --save writes of the same picture
  const RUN_RESULT saved =
      runProgram(kProgram,
                 {"--save", "picture=space.png", "--save", "picture=space.npy", "--save",
                  "magnitude=spectrum.png", "--save", "magnitude=spectrum.npy", "--save",
                  "filtered=filtered.png", "--save", "mask=weights.png", "--profile", "profile.csv",
                  "lopsided.png"},
                 setup.folder.path(), {{"DISPLAY", ""}});
  ASSERT_EQ(saved.status, 0) << saved.all();
  // Listed after --save has written its references, so that finding the same entries later shows
  // that the serving process added no file of its own.
  const std::vector<std::string> before = setup.folder.entries();

  SERVER server;
  start(setup, {"lopsided.png"}, server);
  EXPECT_NE(server.process->output().find(" Read lopsided.png"), std::string::npos)
      << server.process->output();
  TEST_SOCKET page;
  JSON state;
  ASSERT_TRUE(openPage(server, page, state));
  EXPECT_EQ(state["width"], kW);
  EXPECT_EQ(state["height"], kH);
  EXPECT_EQ(state["answered"], 1);
  EXPECT_EQ(state["file"], "lopsided.png");
  EXPECT_EQ(state["panes"][0]["levels"][0], JSON({kW, kH}));
  EXPECT_EQ(state["panes"][0]["map"], "grey");
  EXPECT_EQ(state["panes"][1]["map"], "viridis");

  // the tiles' cells are the saved views' bytes, through the state's maps
  PANE_CELLS space, spectrum;
  ASSERT_TRUE(viewPane(page, 0, space));
  ASSERT_TRUE(viewPane(page, 1, spectrum));
  EXPECT_EQ(space.tiles, 2);
  EXPECT_EQ(spectrum.tiles, 2);
  const WRITTEN_PNG spacePng = readWrittenPng(setup.folder.file("space.png"));
  const WRITTEN_PNG spectrumPng = readWrittenPng(setup.folder.file("spectrum.png"));
  ASSERT_EQ(spacePng.width, kW);
  ASSERT_EQ(spectrumPng.height, kH);
  const std::vector<uint8_t> viridis = base64Decoded(state["mapTables"]["viridis"]);
  // The table has 257 colours of three bytes, 771 in all: 256 for the high byte of a code and a
  // last one for a missing cell.
  ASSERT_EQ(viridis.size(), 257u * 3);
  // The loops stop after about five failures. Without that, a picture that is wrong throughout
  // would report up to 21000 cells.
  int wrong = 0;
  for (int y = 0; y < kH && wrong < 5; y++) {
    for (int x = 0; x < kW && wrong < 5; x++) {
      // The high byte of a 16-bit code is the 8-bit grey the PNG holds. 65535 marks a missing
      // cell, and the picture has none.
      const uint16_t q = space.codes[static_cast<size_t>(y) * kW + x];
      // Pane rows count from the bottom, so cell row 0 is PNG row 69.
      const uint8_t* grey = spacePng.pixel(x, kH - 1 - y);  // a PNG's rows from the top
      if (q == 65535 || (q >> 8) != grey[0]) {
        ADD_FAILURE() << "space cell (" << x << ", " << y << "): " << (q >> 8) << " for "
                      << int(grey[0]);
        wrong++;
      }
      const uint16_t m = spectrum.codes[static_cast<size_t>(y) * kW + x];
      const uint8_t* rgb = spectrumPng.pixel(x, kH - 1 - y);
      // The missing code must be picked out before the shift, since 65535 >> 8 is 255, an ordinary
      // colour. Code 0x80ff takes entry 128, bytes 384 to 386 of the table.
      const uint8_t* colour = &viridis[3 * (m == 65535 ? 256 : m >> 8)];
      if (colour[0] != rgb[0] || colour[1] != rgb[1] || colour[2] != rgb[2]) {
        ADD_FAILURE() << "spectrum cell (" << x << ", " << y << ")";
        wrong++;
      }
    }
  }

  // a key changes the state for this page and every other
  TEST_SOCKET other;
  JSON otherState;
  ASSERT_TRUE(openPage(server, other, otherState));
  ASSERT_TRUE(page.sendText(R"({"t":"key","key":"c"})"));
  ASSERT_TRUE(nextState(page, state));
  EXPECT_EQ(state["panes"][1]["map"], "grey");  // every pane in the map given
  EXPECT_EQ(state["answered"], 4);              // hello, two views, the key
  EXPECT_GT(state["said"].get<long>(), otherState["said"].get<long>());
  // The second page sent nothing after its hello: the change made by the first one reaches it
  // unasked.
  ASSERT_TRUE(nextState(other, otherState));
  EXPECT_EQ(otherState["panes"][1]["map"], "grey");

  // a stroke over the second tile: only that tile comes again
  const long before0 = state["panes"][0]["revision"];
  ASSERT_TRUE(page.sendText(R"({"t":"paint","x":280.5,"y":30.5})"));
  ASSERT_TRUE(nextState(page, state));
  EXPECT_GT(state["panes"][0]["revision"].get<long>(), before0);
  PANE_CELLS painted;
  ASSERT_TRUE(viewPane(page, 0, painted));
  // viewPane asks for both tiles again, but this connection already has the first one unchanged,
  // so only column 1 is sent.
  EXPECT_EQ(painted.columns, std::vector<int>{1});
  EXPECT_EQ(painted.codes[30 * kW + 280] >> 8, 255);  // the brush paints 1

  // the readout
  ASSERT_TRUE(page.sendText(R"({"t":"readout","pane":0,"x":3.5,"y":2.25})"));
  JSON readout;
  ASSERT_TRUE(readUntil(page, [&](const std::string& bytes, bool binary) {
    // Each frame overwrites `readout`, and reading stops at the first one of the right kind, so
    // that is what it holds afterwards. A binary frame becomes a null value and is not parsed.
    readout = binary ? JSON() : JSON::parse(bytes);
    return !binary && readout["t"] == "readout";
  }));
  EXPECT_EQ(readout["pane"], 0);
  // The position 3.5, 2.25 lies in cell (3, 2): the fractions are cut off, not rounded.
  EXPECT_NE(readout["text"].get<std::string>().find("(3, 2)"), std::string::npos) << readout;

  // bad messages close their own connection alone
  struct BAD {
    std::string text;
    bool binary;
    int code;
  };
  // WebSocket code 1008 stands for a policy violation and 1009 for a message too big. The last row
  // is well-formed JSON with a known kind, so its size is the only thing wrong with it.
  const BAD bads[] = {
      {"{\"t\":", false, 1008},
      {R"({"t":"launch"})", false, 1008},
      {R"({"t":"view","pane":5,"level":0,"tiles":[]})", false, 1008},
      {"\x01\x02", true, 1008},
      {R"({"t":"hello","fragment":")" + std::string(9000, 'a') + "\"}", false, 1009},
  };
  for (const BAD& bad : bads) {
    TEST_SOCKET wrong;
    JSON ignored;
    // Every bad message goes out on a new connection that has already had its hello answered, so
    // the close that follows is due to the message.
    ASSERT_TRUE(openPage(server, wrong, ignored));
    ASSERT_TRUE(bad.binary ? wrong.sendBinary(bad.text) : wrong.sendText(bad.text));
    // This callback never says stop, so false means a close or the deadline. The close code below
    // tells which it was.
    EXPECT_FALSE(readUntil(wrong, [](const std::string&, bool) { return false; }));
    EXPECT_EQ(wrong.closeCode(), bad.code) << bad.text.substr(0, 40);
  }
  // This page was open all through the bad messages and must still get its answer.
  ASSERT_TRUE(other.sendText(R"({"t":"readout","pane":1,"x":150,"y":35})"));
  ASSERT_TRUE(readUntil(other, [&](const std::string& bytes, bool binary) {
    return !binary && JSON::parse(bytes)["t"] == "readout";
  }));
  const std::string errors = server.process->errors();
  EXPECT_NE(errors.find(" Closed a connection: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("a binary message"), std::string::npos) << errors;
  EXPECT_NE(errors.find("over 8 KiB"), std::string::npos) << errors;

  // save: the files --save wrote, byte for byte, none written here; the state after them
  ASSERT_TRUE(page.sendText(R"({"t":"key","key":"c"})"));  // back to each view's own map
  ASSERT_TRUE(page.sendText(R"({"t":"save"})"));
  std::map<std::string, std::string> files;
  ASSERT_TRUE(readUntil(page, [&](const std::string& bytes, bool binary) {
    if (binary && bytes.compare(0, 4, "FVF1") == 0) {
      // A file frame has the length of its name in bytes 4 and 5, low byte first, the name from
      // byte 8 and the contents right after it. For "explorer_space_1.png", 20 characters, the
      // contents start at byte 28.
      const size_t length = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8;
      files[bytes.substr(8, length)] = bytes.substr(8 + length);
      return false;
    }
    // The key "c" sent just before brings a state as well, so a state ends the reading only once
    // all eight files are in.
    return !binary && JSON::parse(bytes)["t"] == "state" && files.size() == 8;
  }));
  // the picture as painted: compare the unpainted files of a fresh server below
  EXPECT_EQ(files.size(), 8u);
  EXPECT_EQ(setup.folder.entries(), before);
  ASSERT_TRUE(page.sendText(R"({"t":"quit"})"));
  // The page is told `stopped` before its connection goes, and the process is expected to end only
  // after that.
  EXPECT_TRUE(readUntil(page, [](const std::string& bytes, bool binary) {
    return !binary && JSON::parse(bytes)["t"] == "stopped";
  }));
  expectStopped(*server.process);
  // This looks at standard output; the closed connections were reported on the error stream.
  EXPECT_EQ(server.process->output().find("Closed a connection"), std::string::npos);

  // a fresh session's save is --save's files
  SERVER fresh;
  // The stroke changed only the first session, not the file, so a new server on the same folder
  // starts from the unpainted picture.
  start(setup, {"lopsided.png"}, fresh);
  TEST_SOCKET freshPage;
  ASSERT_TRUE(openPage(fresh, freshPage, state));
  // The key "w" saves just as the `save` message did above.
  ASSERT_TRUE(freshPage.sendText(R"({"t":"key","key":"w"})"));
  // The map must be emptied first: with the eight painted files still in it, the reading would
  // stop at the very first frame.
  files.clear();
  ASSERT_TRUE(readUntil(freshPage, [&](const std::string& bytes, bool binary) {
    if (binary && bytes.compare(0, 4, "FVF1") == 0) {
      const size_t length = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8;
      files[bytes.substr(8, length)] = bytes.substr(8 + length);
    }
    return files.size() == 8;
  }));
  // Eight files are sent but only seven references exist: with nothing painted, the picture file
  // and the space view have the same bytes, so both are compared with space.png.
  const std::pair<const char*, const char*> same[] = {
      {"explorer_space_1.png", "space.png"},       {"explorer_space_1.npy", "space.npy"},
      {"explorer_spectrum_1.png", "spectrum.png"}, {"explorer_spectrum_1.npy", "spectrum.npy"},
      {"explorer_picture_1.png", "space.png"},     {"explorer_filtered_1.png", "filtered.png"},
      {"explorer_weights_1.png", "weights.png"},   {"explorer_profile_1.csv", "profile.csv"},
  };
  for (const auto& [sent, written] : same) {
    const std::vector<unsigned char> bytes = readBytes(setup.folder.file(written));
    // Checked before files[sent] is used, because operator[] on a map would add an empty entry for
    // a name that never came.
    ASSERT_EQ(files.count(sent), 1u) << sent;
    EXPECT_TRUE(files[sent] == std::string(bytes.begin(), bytes.end()))
        << sent << " vs " << written;
  }
  EXPECT_EQ(setup.folder.entries(), before);
  ASSERT_TRUE(freshPage.sendText(R"({"t":"quit"})"));
  expectStopped(*fresh.process);
}

TEST(ServeProgram, SignalsEndItWithStatusZero) {
  // Each signal gets its own folder, server and page, since a server ends with the first one.
  for (const int signal : {SIGINT, SIGTERM}) {
    SETUP setup;
    SERVER server;
    start(setup, {"lopsided.png"}, server);
    TEST_SOCKET page;
    JSON state;
    ASSERT_TRUE(openPage(server, page, state));
    server.process->signal(signal);
    // An open page hears `stopped` on a signal just as it does after a quit.
    EXPECT_TRUE(readUntil(page, [](const std::string& bytes, bool binary) {
      return !binary && JSON::parse(bytes)["t"] == "stopped";
    }));
    expectStopped(*server.process);
  }
}

TEST(ServeProgram, AStackPlaysAndFillsItsSpectrogramOnTheServersClock) {
  SETUP setup;
  writeBytes(setup.folder.file("second.png"), lopsidedPicture(12));
  SERVER server;
  // At 50 frames a second a frame lasts 20 ms, so playing reaches the second frame quickly.
  start(setup, {"--fps", "50", "lopsided.png", "second.png"}, server);
  TEST_SOCKET page;
  JSON state;
  ASSERT_TRUE(openPage(server, page, state));
  EXPECT_EQ(state["frames"], 2);
  EXPECT_EQ(state["frame"], 0);
  // paused: the spectrogram gets frame 1's profile without frame 1 shown
  ASSERT_TRUE(page.sendText(R"({"t":"set","state":{"spectrum":"spectrogram"}})"));
  bool filled = false;
  // The column is filled in the background, so the test looks again at each new state until it is
  // complete. States sent before the switch to the spectrogram, or without any levels yet, are
  // passed over.
  for (int look = 0; look < 200 && !filled; look++) {
    ASSERT_TRUE(nextState(page, state));
    const JSON& levels = state["panes"][1]["levels"];
    if (state["panes"][1]["view"] != "spectrogram" || levels.empty()) {
      continue;
    }
    ASSERT_EQ(levels[0][0], 2);  // a column a frame
    const int bins = levels[0][1];
    ASSERT_TRUE(page.sendText(R"({"t":"view","pane":1,"level":0,"tiles":[[0,0]]})"));
    std::string tile;
    ASSERT_TRUE(readUntil(page, [&](const std::string& bytes, bool binary) {
      if (binary) {
        tile = bytes;
      }
      return !binary && JSON::parse(bytes)["t"] == "viewed";
    }));
    // When nothing has changed since the last look, `viewed` comes without a tile. The key then
    // makes the server send another state, for which the loop would otherwise have to wait.
    if (tile.empty()) {
      ASSERT_TRUE(page.sendText(R"({"t":"key","key":"?"})"));  // a state to look again at
      continue;
    }
    filled = true;
    for (int bin = 0; bin < bins; bin++) {
      // The tile is two cells wide and frame 1 is its right column, so bin 0 is at byte 32 + 2 * 1
      // = 34 and bin 3 at 32 + 2 * 7 = 46.
      const size_t at = 32 + 2 * (static_cast<size_t>(bin) * 2 + 1);
      // Two 0xff bytes are the missing code 65535. One such bin is enough to count the column as
      // not filled.
      filled = filled && !(tile[at] == '\xff' && tile[at + 1] == '\xff');
    }
    if (!filled) {
      ASSERT_TRUE(page.sendText(R"({"t":"key","key":"?"})"));
    }
  }
  EXPECT_TRUE(filled) << "frame 1's column of the spectrogram stayed missing";
  // Still frame 0: the second frame's profile was worked out without the session moving to it.
  EXPECT_EQ(state["frame"], 0);
  // playing: the frames follow one another
  ASSERT_TRUE(page.sendText(R"({"t":"set","state":{"playing":"on"}})"));
  bool moved = false;
  for (int look = 0; look < 500 && !moved; look++) {
    ASSERT_TRUE(nextState(page, state));
    // Both must hold in the same state, so that the move to frame 1 is the work of playing.
    moved = state["playing"] == true && state["frame"] == 1;
  }
  EXPECT_TRUE(moved);
  // Playing is turned off before frame 0 is asked for, or the server's timer could move on from it
  // again.
  ASSERT_TRUE(page.sendText(R"({"t":"set","state":{"playing":"off"}})"));
  ASSERT_TRUE(page.sendText(R"({"t":"frame","frame":0})"));
  bool shown = false;
  for (int look = 0; look < 100 && !shown; look++) {
    ASSERT_TRUE(nextState(page, state));
    // States from the time of playing may still be queued, some of them on frame 0, so the stop
    // and the frame are looked for together.
    shown = state["playing"] == false && state["frame"] == 0;
  }
  EXPECT_TRUE(shown);
  ASSERT_TRUE(page.sendText(R"({"t":"quit"})"));
  expectStopped(*server.process);
}

TEST(ServeProgram, ALiveStreamIsFollowed) {
  // A name of its own keeps this stream apart from those of other test runs on the machine.
  const std::string name = uniqueStreamName("serve");
  CHILD_PRODUCER producer(name, 40, 30, 7);
  // The producer has to say it is ready before the server starts, so that the stream is there when
  // --live looks for it.
  ASSERT_EQ(producer.firstLine(10000), "ready");
  SETUP setup;
  SERVER server;
  start(setup, {"--live", name}, server);
  TEST_SOCKET page;
  JSON state;
  ASSERT_TRUE(openPage(server, page, state));
  EXPECT_EQ(state["width"], 40);
  EXPECT_EQ(state["height"], 30);
  ASSERT_TRUE(state.contains("live")) << state.dump().substr(0, 200);
  const long firstRevision = state["panes"][0]["revision"];
  bool followed = false;
  for (int look = 0; look < 500 && !followed; look++) {
    ASSERT_TRUE(nextState(page, state));
    // Asking for more than two revisions beyond the first shows that the pane keeps following the
    // stream and was not merely refreshed once.
    followed = state["panes"][0]["revision"].get<long>() > firstRevision + 2;
  }
  EXPECT_TRUE(followed) << "the live frames did not reach the pane";
  // The producer dies while the server is still following it, and quit must end the server with
  // status 0 even so.
  producer.kill();
  ASSERT_TRUE(page.sendText(R"({"t":"quit"})"));
  expectStopped(*server.process);
}

// A plain TCP connection to the server, left open.
int connectTo(int port) {
  // The caller owns the descriptor returned and has to close it; on a failed connect it is closed
  // here and -1 comes back. A connect that succeeds says only that the system completed the
  // connection, not that the server has looked at it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closed the connection within the deadline.
bool closedWithin(int fd, int milliseconds) {
  // poll reports the socket readable when data has come as well as when the other side has closed
  // it, so its answer alone doesn't decide.
  pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) {
    return false;
  }
  char byte;
  // Zero bytes read is an orderly close. Data gives 1 and an error -1, and neither of them counts
  // as closed.
  return recv(fd, &byte, 1, 0) == 0;
}

TEST(ServeProgram, MoreThan128ConnectionsAreClosedAtOnce) {
  SETUP setup;
  SERVER server;
  start(setup, {"lopsided.png"}, server);
  std::vector<int> open;
  // These connections send nothing, and the server drops silent ones after 10 s, so the steps up
  // to the request below have to be done within that time.
  for (int i = 0; i < 128; i++) {
    const int fd = connectTo(server.port);
    ASSERT_GE(fd, 0);
    open.push_back(fd);
  }
  const int extra = connectTo(server.port);
  ASSERT_GE(extra, 0);
  // The extra connection must end within 5 s, well before the 10 s after which silence alone would
  // close it.
  EXPECT_TRUE(closedWithin(extra, 5000)) << "the 129th connection stayed open";
  close(extra);
  // the 128 are served
  const std::string request =
      "GET /js/main.js HTTP/1.1\r\nHost: x\r\nCookie: fieldexplorer_token=" + server.token +
      "\r\n\r\n";
  // The oldest connection is used: it must have been kept when the extra one was turned away.
  ASSERT_EQ(send(open[0], request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  pollfd ready = {open[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  char answer[16] = {};
  ASSERT_GT(recv(open[0], answer, 12, 0), 0);
  EXPECT_EQ(std::string(answer, 12), "HTTP/1.1 200");
  // once some go, others come in
  for (int i = 0; i < 8; i++) {
    close(open.back());
    open.pop_back();
  }
  bool served = false;
  // The server notices the eight closed connections in its own time, and until then a new one may
  // still be turned away, so the request is tried up to 100 times.
  for (int attempt = 0; attempt < 100 && !served; attempt++) {
    HTTP_ANSWER page;
    served = httpRequest(server.port, http::verb::get, "/js/main.js", server.cookie(), page, 5) &&
             page.result_int() == 200;
  }
  EXPECT_TRUE(served);
  for (const int fd : open) {
    close(fd);
  }
  expectStoppedBy(*server.process, SIGINT);
}

TEST(ServeProgram, AnotherHostThanLoopbackIsWarnedOf) {
  SETUP setup;
  SERVED_EXPLORER process(kProgram, {"--serve", "0.0.0.0:0", "lopsided.png"}, setup.folder.path(),
                          {{"FIELDEXPLORER_WEB", setup.web}, {"DISPLAY", ""}});
  std::string serving, warning;
  ASSERT_TRUE(process.waitForLine(" Serving on http://0.0.0.0:", 60, serving)) << process.output();
  ASSERT_TRUE(process.waitForLine(" The token is the only guard", 10, warning)) << process.output();
  int port = 0;
  std::string token;
  ASSERT_TRUE(SERVED_EXPLORER::parseServing(serving, port, token));
  // The port appears twice in the tunnel command and must be the one from the Serving line, not
  // the 0 that was asked for.
  EXPECT_EQ(warning,
            " The token is the only guard of this session on 0.0.0.0: rather keep the "
            "default 127.0.0.1 and tunnel: ssh -L " +
                std::to_string(port) + ":localhost:" + std::to_string(port) + " 0.0.0.0");
  expectStoppedBy(process, SIGTERM);
  // the default host is not warned of
  SERVER plain;
  start(setup, {"lopsided.png"}, plain);
  expectStoppedBy(*plain.process, SIGTERM);
  // Searched once the server has ended, when its output is complete.
  EXPECT_EQ(plain.process->output().find("only guard"), std::string::npos);
}

TEST(ServeProgram, WrongSetupsAreRefused) {
  SETUP setup;
  struct CASE {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    const char* says;
  };
  // a port taken: the server's own
  SERVER holder;
  // This server must keep running through the whole table, because one row asks for the port it
  // holds.
  start(setup, {"lopsided.png"}, holder);
  const std::string taken = "127.0.0.1:" + std::to_string(holder.port);
  // Status 2 goes with arguments or environment values that are wrong in themselves. Status 1 goes
  // with a setup that fails when it is used: no web folder, a port already taken, no such picture.
  const CASE cases[] = {
      {{"--serve", "0", "lopsided.png"},
       {{"FIELDEXPLORER_TOKEN", "short"}},
       2,
       "FIELDEXPLORER_TOKEN"},
      {{"--serve", "0", "lopsided.png"},
       {{"FIELDEXPLORER_TOKEN", "has spaces in it ok"}},
       2,
       "FIELDEXPLORER_TOKEN"},
      {{"--serve", "0", "lopsided.png"},
       {{"FIELDEXPLORER_FRAME_ANCESTORS", "'self'; script-src *"}},
       2,
       "FIELDEXPLORER_FRAME_ANCESTORS"},
      {{"--serve", "0", "lopsided.png"}, {{"FIELDEXPLORER_FRAME_ANCESTORS", " "}}, 2, "no source"},
      {{"--serve", "0", "lopsided.png"},
       {{"FIELDEXPLORER_WEB", setup.folder.file("none")}},
       1,
       "no web folder"},
      {{"--serve", taken, "lopsided.png"}, {}, 1, "Cannot serve on"},
      {{"--serve", "0", "absent.png"}, {}, 1, "absent.png"},
      {{"--serve", "0", "--save", "picture=x.png", "lopsided.png"}, {}, 2, "--serve"},
      {{"--serve", "99999", "lopsided.png"}, {}, 2, "--serve"},
  };
  for (const CASE& c : cases) {
    std::vector<std::pair<std::string, std::string>> environment = {
        {"FIELDEXPLORER_WEB", setup.web}, {"DISPLAY", ""}};
    // The row's variables come after the common ones. The row with the absent web folder names
    // FIELDEXPLORER_WEB a second time and counts on the later value being the one used.
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const RUN_RESULT run =
        runProgram(kProgram, c.arguments, setup.folder.path(), environment, 0, 60);
    EXPECT_TRUE(run.exited) << c.arguments[1];
    EXPECT_EQ(run.status, c.status) << c.arguments[1] << ": " << run.all();
    EXPECT_NE(run.all().find(c.says), std::string::npos) << run.all();
    // A refused setup must fail before it announces any address.
    EXPECT_EQ(run.out.find("Serving on"), std::string::npos) << run.out;
  }
  // a given token is the one served with
  SERVER given;
  start(setup, {"lopsided.png"}, given, {{"FIELDEXPLORER_TOKEN", "given_Token-0123456789"}});
  // The token was read from the Serving line, so this shows that the given one was both taken and
  // announced.
  EXPECT_EQ(given.token, "given_Token-0123456789");
  // given frame ancestors are the ones every answer names
  SERVER framed;
  start(setup, {"lopsided.png"}, framed,
        {{"FIELDEXPLORER_FRAME_ANCESTORS", "http://localhost:8888 'self'"}});
  // Without the token the first request is a refusal and the second gets the page; the policy has
  // to be in both answers.
  for (const std::string& target : {std::string("/"), "/?token=" + framed.token}) {
    HTTP_ANSWER answer;
    ASSERT_TRUE(httpRequest(framed.port, http::verb::get, target, {}, answer)) << target;
    const std::string policy(answer["Content-Security-Policy"]);
    // The given value must follow the directive's name as it was written, with both sources in
    // their order.
    EXPECT_NE(policy.find("; frame-ancestors http://localhost:8888 'self'"), std::string::npos)
        << target << ": " << policy;
  }
  expectStoppedBy(*framed.process, SIGTERM);
  expectStoppedBy(*holder.process, SIGTERM);
  expectStoppedBy(*given.process, SIGTERM);
}

}  // namespace

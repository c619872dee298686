// A session served from a thread of the test's own process, on a lopsided
// picture in memory: it serves its page to its token only, on a port of its
// own, and once stopped (from this thread, twice, or by its destructor) the
// port refuses connections; options a picture in memory cannot take, a
// missing web folder, bad framing sources and a second start are refused
// without serving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <string>
#include <vector>

#include "EXPLORER_OPTIONS.h"
#include "WEB_FRAMING.h"
#include "WEB_SERVICE.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

LOADED_FIELD lopsidedPicture(int width, int height) {
  LOADED_FIELD picture;
  picture.cells.resizeAndWipe(width, height);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      picture.cells(x, y) = 0.01f * x + 0.1f * y + (x == 3 && y == 1 ? 2.0f : 0.0f);
    }
  }
  picture.info.format = "test picture";
  return picture;
}

// The status line of GET `target` on 127.0.0.1:port, or empty when no
// connection is made.
std::string statusLine(int port, const std::string& target) {
  net::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(
      tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
  if (error) {
    return "";
  }
  const std::string request = "GET " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  net::write(socket, net::buffer(request), error);
  std::string answer;
  net::read(socket, net::dynamic_buffer(answer), error);  // to the end: the server closes
  return answer.substr(0, answer.find("\r\n"));
}

class WebService : public ::testing::Test {
 protected:
  void SetUp() override {
    place.webFolder = temp.file("web");
    ASSERT_EQ(mkdir(place.webFolder.c_str(), 0755), 0);
    writeBytes(place.webFolder + "/index.html", {'<', 'p', '>'});
    place.frameAncestors = kLoopbackFraming;
  }

  TempDir temp;
  WEB_SERVICE_PLACE place;
};

TEST_F(WebService, ServesItsTokenOnlyUntilStopped) {
  WEB_SERVICE service;
  std::string reason;
  ASSERT_TRUE(service.start(lopsidedPicture(7, 4), "lopsided", EXPLORER_OPTIONS(), place, reason))
      << reason;
  ASSERT_TRUE(service.running());
  ASSERT_GT(service.port(), 0);
  ASSERT_EQ(service.token().size(), 32u);
  EXPECT_EQ(statusLine(service.port(), "/?token=" + service.token()), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(service.port(), "/"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(statusLine(service.port(), "/token/" + service.token() + "/index.html"),
            "HTTP/1.1 200 OK");
  // a second service: its own port and token
  WEB_SERVICE other;
  ASSERT_TRUE(other.start(lopsidedPicture(5, 9), "other", EXPLORER_OPTIONS(), place, reason))
      << reason;
  EXPECT_NE(other.port(), service.port());
  EXPECT_NE(other.token(), service.token());
  EXPECT_EQ(statusLine(other.port(), "/?token=" + service.token()), "HTTP/1.1 403 Forbidden");

  const int port = service.port();
  service.stop();
  EXPECT_FALSE(service.running());
  EXPECT_EQ(statusLine(port, "/?token=" + service.token()), "");  // refused
  service.stop();                                                 // again: nothing to do
  EXPECT_EQ(statusLine(other.port(), "/?token=" + other.token()), "HTTP/1.1 200 OK");
  std::string again;
  EXPECT_FALSE(service.start(lopsidedPicture(7, 4), "lopsided", EXPLORER_OPTIONS(), place, again));
  EXPECT_FALSE(again.empty());
}

TEST_F(WebService, ItsDestructorStopsIt) {
  int port = 0;
  {
    auto service = std::make_unique<WEB_SERVICE>();
    std::string reason;
    ASSERT_TRUE(service->start(lopsidedPicture(6, 3), "x", EXPLORER_OPTIONS(), place, reason))
        << reason;
    port = service->port();
    ASSERT_EQ(statusLine(port, "/?token=" + service->token()), "HTTP/1.1 200 OK");
  }
  EXPECT_EQ(statusLine(port, "/"), "");
}

TEST_F(WebService, WhatItCannotServeIsRefused) {
  struct CASE {
    std::vector<std::string> arguments;
    std::string webFolder;  // empty: the test's
    std::string frameAncestors;
    int width;
  };
  const CASE cases[] = {
      {{"picture.png"}, "", kLoopbackFraming, 4},
      {{"--save", "picture=p.png"}, "", kLoopbackFraming, 4},
      {{"--profile", "p.csv"}, "", kLoopbackFraming, 4},
      {{"--live", "wave"}, "", kLoopbackFraming, 4},
      {{"--frame", "2"}, "", kLoopbackFraming, 4},
      {{"--serve", "0"}, "", kLoopbackFraming, 4},
      {{"--mask", "/nonexistent/mask.png"}, "", kLoopbackFraming, 4},
      {{}, "/nonexistent/web", kLoopbackFraming, 4},
      {{}, "", "'self'; script-src *", 4},
      {{}, "", "", 4},
      {{}, "", kLoopbackFraming, 0},
  };
  for (const CASE& c : cases) {
    EXPLORER_OPTIONS options;
    std::string culprit;
    ASSERT_TRUE(parseOptions(c.arguments, options, culprit)) << culprit;
    WEB_SERVICE_PLACE where = place;
    if (!c.webFolder.empty()) {
      where.webFolder = c.webFolder;
    }
    where.frameAncestors = c.frameAncestors;
    WEB_SERVICE service;
    std::string reason;
    LOADED_FIELD picture = c.width > 0 ? lopsidedPicture(c.width, 3) : LOADED_FIELD();
    EXPECT_FALSE(service.start(std::move(picture), "x", options, where, reason))
        << (c.arguments.empty() ? c.frameAncestors : c.arguments[0]);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(service.running());
  }
}

}  // namespace

// A page in another site's frame, which gets no cookie: the token carried in
// the path (/token/TOKEN/...) split off, a table of paths; the <base> put
// in the page opened with ?token=; the framing sources allowed and the
// must-fail table of those refused; and the answers to such requests: the
// path's token admits the page's files and its WebSocket from the page's
// own origin only, a wrong or empty one is refused as no token is, only a
// page opened with ?token= gets the <base>, and every answer says who may
// frame it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "WEB_FRAMING.h"
#include "WEB_HTTP.h"
#include "WEB_PAGE_TOKEN.h"
#include "WEB_STATIC_FILES.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace http = boost::beast::http;

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(WebPageToken, PathsSplitIntoTheTokenAndTheRest) {
  struct CASE {
    const char* path;
    bool carries;
    const char* token;
    const char* rest;
  };
  const CASE cases[] = {
      {"/token/abc/js/main.js", true, "abc", "/js/main.js"},
      {"/token/abc/", true, "abc", "/"},
      {"/token/abc", true, "abc", ""},
      {"/token//socket", true, "", "/socket"},
      {"/token/", true, "", ""},
      {"/token/a/b/c", true, "a", "/b/c"},
      {"/tokens/abc/x.js", false, "", ""},
      {"/token", false, "", ""},
      {"/js/token/abc/x.js", false, "", ""},
      {"/", false, "", ""},
      {"", false, "", ""},
  };
  for (const CASE& c : cases) {
    std::string token = "left", rest = "over";
    EXPECT_EQ(splitTokenPath(c.path, token, rest), c.carries) << c.path;
    EXPECT_EQ(token, c.token) << c.path;
    EXPECT_EQ(rest, c.rest) << c.path;
  }
}

TEST(WebPageToken, TheBaseGoesRightAfterTheHead) {
  EXPECT_EQ(withTokenBase("<html><head><title>x</title></head></html>", "T1"),
            "<html><head>\n<base href=\"/token/T1/\"><title>x</title></head></html>");
  // only the first head; a page without one is left alone
  EXPECT_EQ(withTokenBase("<head></head><head>", "T"),
            "<head>\n<base href=\"/token/T/\"></head><head>");
  EXPECT_EQ(withTokenBase("<p>no head</p>", "T"), "<p>no head</p>");
}

TEST(WebFraming, SourcesThatFitTheDirectiveAndThoseThatDoNot) {
  for (const std::string& good :
       std::vector<std::string>{"'none'", "'self'", "*", "http://localhost:8888",
                                "'self' http://127.0.0.1:* https://hub.example.org",
                                std::string(kLoopbackFraming), std::string(kNoFraming)}) {
    std::string reason;
    EXPECT_TRUE(acceptableFrameAncestors(good, reason)) << good << ": " << reason;
  }
  const std::string bad[] = {"",
                             "   ",
                             "'self'; script-src *",
                             "http://a, http://b",
                             "http://a\r\nSet-Cookie: x=1",
                             "http://a\tb",
                             std::string("http://caf\xc3\xa9.org")};
  for (const std::string& sources : bad) {
    std::string reason;
    EXPECT_FALSE(acceptableFrameAncestors(sources, reason)) << sources;
    EXPECT_FALSE(reason.empty()) << sources;
  }
}

TEST(WebFraming, TheEnvironmentNamesTheSourcesOrNoneMay) {
  std::string sources, reason;
  unsetenv("FIELDEXPLORER_FRAME_ANCESTORS");
  ASSERT_TRUE(framingFromEnvironment(sources, reason));
  EXPECT_EQ(sources, "'none'");
  setenv("FIELDEXPLORER_FRAME_ANCESTORS", "http://localhost:8888", 1);
  ASSERT_TRUE(framingFromEnvironment(sources, reason));
  EXPECT_EQ(sources, "http://localhost:8888");
  setenv("FIELDEXPLORER_FRAME_ANCESTORS", "'self'; sandbox", 1);
  EXPECT_FALSE(framingFromEnvironment(sources, reason));
  EXPECT_NE(reason.find("FIELDEXPLORER_FRAME_ANCESTORS"), std::string::npos) << reason;
  unsetenv("FIELDEXPLORER_FRAME_ANCESTORS");
}

class WebPageAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string web = temp.file("web");
    ASSERT_EQ(mkdir(web.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((web + "/js").c_str(), 0755), 0);
    const std::string page = "<html><head></head><body></body></html>";
    writeBytes(web + "/index.html", std::vector<unsigned char>(page.begin(), page.end()));
    writeBytes(web + "/js/main.js", {'4', '2'});
    site.root = realFolder(web);
    site.token = kToken;
    site.frameAncestors = "'self' http://localhost:*";
  }

  // The answer to GET `target`, with a cookie and an upgrade from `origin` when given.
  WEB_RESPONSE get(const std::string& target, const std::string& cookie = "",
                   const std::string& origin = "", bool* upgrade = nullptr) {
    WEB_REQUEST request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:8123");
    if (!cookie.empty()) {
      request.set(http::field::cookie, cookie);
    }
    if (!origin.empty()) {
      request.set(http::field::origin, origin);
      request.set(http::field::connection, "Upgrade");
      request.set(http::field::upgrade, "websocket");
      request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
      request.set(http::field::sec_websocket_version, "13");
    }
    WEB_RESPONSE response;
    const bool upgraded = answerRequest(site, request, response);
    if (upgrade != nullptr) {
      *upgrade = upgraded;
    }
    return response;
  }

  TempDir temp;
  WEB_SITE site;
};

TEST_F(WebPageAnswers, ThePathsTokenAdmitsThePagesFilesAndNothingElseDoes) {
  struct CASE {
    std::string target;
    unsigned status;
    const char* body;  // null: not looked at
  };
  const CASE cases[] = {
      {"/token/" + kToken + "/js/main.js", 200, "42"},
      {"/token/" + kToken + "/js/main.js?x=1", 200, "42"},
      {"/token/" + kToken + "/", 200, nullptr},
      {"/token/" + kToken + "/missing.js", 404, nullptr},
      {"/token/" + kToken, 404, nullptr},
      {"/token/" + kToken + "/../index.html", 404, nullptr},
      {"/token/" + kToken.substr(1) + "/js/main.js", 403, nullptr},
      {"/token/" + kToken + "0/js/main.js", 403, nullptr},
      {"/token//js/main.js", 403, nullptr},
      {"/token/js/main.js", 403, nullptr},
      {"/js/main.js", 403, nullptr},
      {"/js/token/" + kToken + "/main.js", 403, nullptr},
  };
  for (const CASE& c : cases) {
    const WEB_RESPONSE response = get(c.target);
    EXPECT_EQ(response.result_int(), c.status) << c.target;
    if (c.body != nullptr) {
      EXPECT_EQ(response.body(), c.body) << c.target;
    }
    // no cookie from a token in the path: that page has one already, or can keep none
    EXPECT_EQ(response[http::field::set_cookie], "") << c.target;
  }
}

TEST_F(WebPageAnswers, OnlyThePageOpenedWithTheQuerysTokenGetsTheBase) {
  const std::string base = "<base href=\"/token/" + kToken + "/\">";
  const WEB_RESPONSE opened = get("/?token=" + kToken);
  ASSERT_EQ(opened.result_int(), 200u);
  EXPECT_NE(opened.body().find("<head>\n" + base), std::string::npos) << opened.body();
  EXPECT_EQ(opened[http::field::content_length], std::to_string(opened.body().size()));
  EXPECT_NE(opened[http::field::set_cookie].find("SameSite=Strict"), std::string::npos);
  // a script asked for with the query is not HTML: left as it is
  EXPECT_EQ(get("/js/main.js?token=" + kToken).body(), "42");
  // by the cookie, or by the path: the page as it is
  const std::string cookie = std::string(kTokenCookie) + "=" + kToken;
  EXPECT_EQ(get("/", cookie).body(), "<html><head></head><body></body></html>");
  EXPECT_EQ(get("/token/" + kToken + "/index.html").body(),
            "<html><head></head><body></body></html>");
}

TEST_F(WebPageAnswers, TheSocketUnderThePathsTokenIsOpenToThePagesOwnOriginOnly) {
  bool upgrade = false;
  get("/token/" + kToken + "/socket", "", "http://127.0.0.1:8123", &upgrade);
  EXPECT_TRUE(upgrade);
  for (const std::string& origin :
       std::vector<std::string>{"http://localhost:8888", "http://127.0.0.1:8124", "null"}) {
    const WEB_RESPONSE refused = get("/token/" + kToken + "/socket", "", origin, &upgrade);
    EXPECT_FALSE(upgrade) << origin;
    EXPECT_EQ(refused.result_int(), 403u) << origin;
  }
  get("/token/" + kToken.substr(2) + "/socket", "", "http://127.0.0.1:8123", &upgrade);
  EXPECT_FALSE(upgrade);
  const WEB_RESPONSE elsewhere =
      get("/token/" + kToken + "/js/socket", "", "http://127.0.0.1:8123", &upgrade);
  EXPECT_FALSE(upgrade);
  EXPECT_EQ(elsewhere.result_int(), 404u);
}

TEST_F(WebPageAnswers, EveryAnswerSaysWhoMayFrameIt) {
  for (const std::string& target :
       std::vector<std::string>{"/?token=" + kToken, "/js/main.js", "/token/" + kToken + "/x.js",
                                "/token/" + kToken + "/js/main.js"}) {
    const std::string policy(get(target)["Content-Security-Policy"]);
    EXPECT_NE(policy.find("frame-ancestors 'self' http://localhost:*"), std::string::npos)
        << target << ": " << policy;
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("base-uri 'self'"), std::string::npos) << policy;
  }
  // a site that names no sources lets no page frame it
  site.frameAncestors.clear();
  const std::string policy(get("/?token=" + kToken)["Content-Security-Policy"]);
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
}

}  // namespace

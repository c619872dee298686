/*
 * Decides what each HTTP request gets: a refusal, a file of the web folder, or leave to become a
 * WebSocket. answerRequest hands the request to answerFor, which tests the token before it looks
 * at the path, then the socket, the method and the file, and stops at the first test that settles
 * the answer. Answers start with the headers of commonHeaders, whose policy lets no page frame
 * them; answerRequest then puts the site's own framing policy in its place.
 */
#include "WEB_HTTP.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <fstream>
#include <sstream>

#include "WEB_FRAMING.h"
#include "WEB_PAGE_TOKEN.h"
#include "WEB_STATIC_FILES.h"
#include "WEB_TOKEN.h"

namespace http = boost::beast::http;

namespace {

// Larger files than this are not the page's.
const std::streamoff kLargestStaticFile = std::streamoff(64) << 20;

void commonHeaders(WEB_RESPONSE& response) {
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy", contentSecurityPolicy(kNoFraming));
  // the first address holds the token: no page it links to may see it
  response.set("Referrer-Policy", "no-referrer");
}

void textAnswer(http::status status, const std::string& text, unsigned version, bool keepAlive,
                WEB_RESPONSE& response) {
  response = WEB_RESPONSE(status, version);
  commonHeaders(response);
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = text;
  response.keep_alive(keepAlive);
  // Sets Content-Length from the body, so it must come after the body is filled.
  response.prepare_payload();
}

bool readWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which must not reach the resize below as a huge unsigned size.
  if (size < 0 || size > kLargestStaticFile) {
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(&bytes[0], size)) || size == 0;
}

}  // namespace

// Walks the parts between '&' signs and returns the first match without percent-decoding it. For
// "a=1&token=x" and "token", the parts are "a=1", then "token=x", which gives "x".
std::string queryValue(const std::string& query, const std::string& name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) {
      end = query.size();
    }
    const std::string part = query.substr(start, end - start);
    // Comparing the "=" too keeps a longer name such as "token2" from matching "token".
    if (part.compare(0, name.size() + 1, name + "=") == 0) {
      return part.substr(name.size() + 1);
    }
    start = end + 1;
  }
  return "";
}

std::string cookieValue(const std::string& header, const std::string& name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) {
      end = header.size();
    }
    size_t first = header.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end &&
        header.compare(first, name.size() + 1, name + "=") == 0) {
      // In "a=1; b=2" with name "b", `first` is 5 and `end` is 8, so one character, "2", is taken
      // from position 7. Trailing spaces are cut below.
      std::string value = header.substr(first + name.size() + 1, end - first - name.size() - 1);
      const size_t last = value.find_last_not_of(' ');
      return last == std::string::npos ? "" : value.substr(0, last + 1);
    }
    start = end + 1;
  }
  return "";
}

void errorAnswer(http::status status, WEB_RESPONSE& response) {
  // 11 is HTTP/1.1, and false closes the connection. This answer does not pass through
  // answerRequest, so it keeps the policy that allows no framing.
  textAnswer(status, std::string(http::obsolete_reason(status)) + "\n", 11, false, response);
}

namespace {

// Returns true only for an upgrade to accept, leaving `response` untouched; every other path fills
// it and returns false.
bool answerFor(const WEB_SITE& site, const WEB_REQUEST& request, WEB_RESPONSE& response) {
  const std::string target(request.target());
  const size_t question = target.find('?');
  std::string path = target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
  const unsigned version = request.version();
  const bool keepAlive = request.keep_alive();

  const std::string fromQuery = queryValue(query, "token");
  const bool queryHolds = !fromQuery.empty() && tokensEqual(fromQuery, site.token);
  const bool cookieHolds =
      tokensEqual(cookieValue(std::string(request[http::field::cookie]), kTokenCookie), site.token);
  std::string fromPath, pathAfter;
  const bool pathHolds = splitTokenPath(path, fromPath, pathAfter) && !fromPath.empty() &&
                         tokensEqual(fromPath, site.token);
  if (pathHolds) {
    // From here on the path is the one after the token, so /socket and the files are found the
    // same way with or without the prefix.
    path = pathAfter;
  }
  if (!queryHolds && !cookieHolds && !pathHolds) {
    textAnswer(http::status::forbidden, "Forbidden: this session needs its token\n", version,
               keepAlive, response);
    return false;
  }
  if (path == "/socket") {
    const std::string host(request[http::field::host]);
    const bool sameOrigin = !host.empty() && request[http::field::origin] == "http://" + host;
    if (boost::beast::websocket::is_upgrade(request) && sameOrigin) {
      return true;
    }
    textAnswer(http::status::forbidden, "Forbidden: a WebSocket from this page's own origin only\n",
               version, keepAlive, response);
    return false;
  }
  if (boost::beast::websocket::is_upgrade(request)) {
    textAnswer(http::status::not_found, "No WebSocket here: it is at /socket\n", version, false,
               response);
    return false;
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    textAnswer(http::status::method_not_allowed, "Only GET and HEAD\n", version, keepAlive,
               response);
    // textAnswer builds a new response, so the Allow header has to be added after it.
    response.set(http::field::allow, "GET, HEAD");
    return false;
  }
  std::string file, bytes;
  if (!resolveStaticPath(site.root, path, file) || !readWhole(file, bytes)) {
    textAnswer(http::status::not_found, "Not found\n", version, keepAlive, response);
    return false;
  }
  response = WEB_RESPONSE(http::status::ok, version);
  commonHeaders(response);
  response.set(http::field::content_type, contentTypeOf(file));
  // Only a token in the query sets the cookie; a request let in by its path or cookie gets the
  // file unchanged.
  if (queryHolds) {
    response.set(http::field::set_cookie, std::string(kTokenCookie) + "=" + site.token +
                                              "; HttpOnly; SameSite=Strict; Path=/");
    if (contentTypeOf(file) == contentTypeOf(".html")) {
      bytes = withTokenBase(bytes, site.token);
    }
  }
  // Taken after the token base is inserted, so that it counts the added bytes, and before the move
  // empties `bytes`. A HEAD answer carries this length with no body.
  const size_t size = bytes.size();
  if (request.method() == http::verb::get) {
    response.body() = std::move(bytes);
  }
  response.keep_alive(keepAlive);
  response.content_length(size);
  return false;
}

}  // namespace

bool answerRequest(const WEB_SITE& site, const WEB_REQUEST& request, WEB_RESPONSE& response) {
  const bool upgrade = answerFor(site, request, response);
  if (!upgrade) {
    // set replaces the field commonHeaders wrote, so the answer holds one policy, not two.
    response.set(
        "Content-Security-Policy",
        contentSecurityPolicy(site.frameAncestors.empty() ? kNoFraming : site.frameAncestors));
  }
  return upgrade;
}

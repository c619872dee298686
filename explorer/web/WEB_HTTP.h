// The answer to a page's HTTP request (docs/web_protocol.md): the token,
// from the query (`?token=`), the path (/token/TOKEN/..., WEB_PAGE_TOKEN.h)
// or the cookie set from it, before anything else (403 without it); then
// the WebSocket upgrade at /socket, accepted only from the server's own
// Origin (an upgrade elsewhere is 404); then GET and HEAD of the web
// folder's files (WEB_STATIC_FILES.h), the page itself setting the cookie
// and, opened with ?token=, getting the <base> that carries the token to
// its own requests. Every answer carries the headers that keep a browser
// from sniffing types, caching, leaking the address, loading from elsewhere
// or showing the page in a frame of a page not allowed to (WEB_FRAMING.h).
#ifndef WEB_HTTP_H
#define WEB_HTTP_H

#include <string>

#include <boost/beast/http.hpp>

using WEB_REQUEST = boost::beast::http::request<boost::beast::http::empty_body>;
using WEB_RESPONSE = boost::beast::http::response<boost::beast::http::string_body>;

struct WEB_SITE {
  std::string root;            // the web folder's real path
  std::string token;           // the session's
  std::string frameAncestors;  // who may frame the page (WEB_FRAMING.h)
};

const char* const kTokenCookie = "fieldexplorer_token";

// The value of `name` in a query ("a=1&token=x"), as given; empty when absent.
std::string queryValue(const std::string& query, const std::string& name);
// The value of cookie `name` in a Cookie header ("a=1; b=2"); empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);

// True for a WebSocket upgrade to accept; else `response` is the answer.
bool answerRequest(const WEB_SITE& site, const WEB_REQUEST& request, WEB_RESPONSE& response);

// A short plain-text answer of `status` (400, 431 for a request the parser
// refused), closing the connection.
void errorAnswer(boost::beast::http::status status, WEB_RESPONSE& response);

#endif

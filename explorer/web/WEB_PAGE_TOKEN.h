// The token carried by a page's own addresses, for a page whose cookie the
// browser does not send: one in a frame of another site's page (a notebook
// at localhost:8888 framing 127.0.0.1:PORT), where a SameSite=Strict cookie
// stays home. The page opened with ?token= gets a <base> of
// /token/TOKEN/, so that its style sheets, its modules, the modules they
// import and its WebSocket all ask for /token/TOKEN/..., which the server
// takes as the token and the path after it.
#ifndef WEB_PAGE_TOKEN_H
#define WEB_PAGE_TOKEN_H

#include <string>

const char* const kTokenPathPrefix = "/token/";

// "/token/T/rest" into T and "/rest" (and "/token/T" into T and ""); false,
// leaving both empty, for a path that does not start with the prefix.
bool splitTokenPath(const std::string& path, std::string& token, std::string& rest);

// The page's HTML with <base href="/token/TOKEN/"> right after its <head>
// (unchanged when it has none).
std::string withTokenBase(const std::string& html, const std::string& token);

#endif

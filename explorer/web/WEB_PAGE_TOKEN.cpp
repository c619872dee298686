/*
 * Takes the token out of a request's path and puts it into the page's HTML.
 */
#include "WEB_PAGE_TOKEN.h"

bool splitTokenPath(const std::string& path, std::string& token, std::string& rest) {
  token.clear();
  rest.clear();
  const std::string prefix = kTokenPathPrefix;
  if (path.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  const size_t slash = path.find('/', prefix.size());
  // For "/token/ab/x.js" the prefix is 7 long and the slash is at 9, so the token is the 2
  // characters "ab" and the rest, from the slash on, "/x.js".
  token = path.substr(prefix.size(),
                      slash == std::string::npos ? std::string::npos : slash - prefix.size());
  rest = slash == std::string::npos ? "" : path.substr(slash);
  return true;
}

std::string withTokenBase(const std::string& html, const std::string& token) {
  const std::string head = "<head>";
  const size_t at = html.find(head);
  if (at == std::string::npos) {
    return html;
  }
  std::string out = html;
  out.insert(at + head.size(), "\n<base href=\"" + std::string(kTokenPathPrefix) + token + "/\">");
  return out;
}

/*
 * Decodes in one pass from left to right, so decoded bytes are never looked at again.
 */
#include "WEB_PERCENT.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

bool percentDecoded(const std::string& text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must lie within the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
    if (i + 2 >= text.size()) {
      return false;
    }
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) {
      return false;
    }
    // "%2e" gives 2 * 16 + 14 = 46, a dot.
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

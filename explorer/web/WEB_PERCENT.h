// The %XX escapes of an address (its path, its fragment) decoded once: a
// '%' not followed by two hex digits is an error, and what the decoding
// gives is not decoded again (%252e gives %2e).
#ifndef WEB_PERCENT_H
#define WEB_PERCENT_H

#include <string>

// False (with `decoded` in any state) for a bad escape.
bool percentDecoded(const std::string& text, std::string& decoded);

#endif

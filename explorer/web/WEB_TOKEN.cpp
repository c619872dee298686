/*
 * Supplies the token a session is served under and checks the tokens that requests bring.
 * sessionToken prefers the environment's value, and one that fails acceptableToken ends in false,
 * without falling back to a random token. Failures are told by the return value, with the words
 * for the user in `reason`.
 */
#include "WEB_TOKEN.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

bool randomToken(size_t bytes, std::string& token, std::string& reason) {
  std::vector<unsigned char> random(bytes);
  size_t got = 0;
  while (got < bytes) {
    // getrandom may give fewer bytes than asked, so the loop asks for the rest from where it got
    // to; a call interrupted by a signal is made again.
    const ssize_t n = getrandom(random.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      reason = std::string("the system's random source failed: ") + std::strerror(errno);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  token.clear();
  for (const unsigned char byte : random) {
    // The high four bits come first: 0x3f gives "3f".
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return true;
}

bool acceptableToken(const std::string& token, std::string& reason) {
  if (token.size() < kShortestGivenToken) {
    reason =
        "FIELDEXPLORER_TOKEN needs at least " + std::to_string(kShortestGivenToken) + " characters";
    return false;
  }
  for (const char c : token) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) {
      reason = "FIELDEXPLORER_TOKEN may hold only letters, digits, '_' and '-'";
      return false;
    }
  }
  return true;
}

bool sessionToken(std::string& token, std::string& reason) {
  const char* given = std::getenv("FIELDEXPLORER_TOKEN");
  // A variable set to nothing still counts as given, and fails the length check.
  if (given != nullptr) {
    token = given;
    return acceptableToken(token, reason);
  }
  return randomToken(kTokenRandomBytes, token, reason);
}

bool tokensEqual(const std::string& given, const std::string& token) {
  // The loop indexes both strings by the length of `given`, so the lengths must agree first.
  if (given.size() != token.size()) {
    return false;
  }
  // volatile: the compiler may not stop at the first difference
  volatile unsigned char differ = 0;
  for (size_t i = 0; i < given.size(); i++) {
    // Bits once set stay set, so a difference in any byte is still there at the end.
    differ = differ | static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return differ == 0;
}

// The session's token: random ones of 128 bits as 32 lowercase hex digits,
// never twice the same and with their digits evenly spread; the given ones
// FIELDEXPLORER_TOKEN may hold, and those it may not; and the comparison,
// which says equal only for the very token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "WEB_TOKEN.h"

namespace {

TEST(WebToken, RandomTokensAre32HexDigitsNeverTwiceTheSame) {
  std::set<std::string> seen;
  std::map<char, int> digits;
  const int tokens = 2000;
  for (int i = 0; i < tokens; i++) {
    std::string token, reason;
    ASSERT_TRUE(randomToken(kTokenRandomBytes, token, reason)) << reason;
    ASSERT_EQ(token.size(), 32u);
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_TRUE(seen.insert(token).second) << token << " came twice";
    for (const char c : token) {
      digits[c]++;
    }
  }
  // 64000 digits over 16 values: 4000 each, a standard deviation of 61; a
  // stuck bit or a biased source leaves some far from it
  ASSERT_EQ(digits.size(), 16u);
  for (const auto& [digit, count] : digits) {
    EXPECT_GT(count, 3500) << digit;
    EXPECT_LT(count, 4500) << digit;
  }
  // every bit of every position varies: no byte of the source is fixed
  for (int position = 0; position < 32; position++) {
    std::set<char> at;
    for (const std::string& token : seen) {
      at.insert(token[position]);
    }
    EXPECT_EQ(at.size(), 16u) << "position " << position;
  }
}

TEST(WebToken, GivenTokensOfEnoughSafeCharactersOnly) {
  struct CASE {
    const char* token;
    bool accepted;
  };
  const CASE cases[] = {
      {"abcdefghijklmnop", true},  // 16, the fewest
      {"ABCDEFGHIJ0123456789_-xyz", true},
      {"abcdefghijklmno", false},  // 15
      {"", false},
      {"abcdefgh ijklmnop", false},  // a blank
      {"abcdefgh;ijklmnop", false},
      {"abcdefgh%ijklmnop", false},
      {"abcdefgh/ijklmnop", false},
      {"abcdefghijklmnop\n", false},
      {"abcdefghijklmnop\xc3\xa9", false},  // not ASCII
  };
  for (const CASE& c : cases) {
    std::string reason;
    EXPECT_EQ(acceptableToken(c.token, reason), c.accepted) << "'" << c.token << "'";
    if (!c.accepted) {
      EXPECT_NE(reason.find("FIELDEXPLORER_TOKEN"), std::string::npos) << reason;
    }
  }
}

TEST(WebToken, TheSessionTakesTheEnvironmentsTokenWhenSet) {
  std::string token, reason;
  ASSERT_EQ(setenv("FIELDEXPLORER_TOKEN", "given_token-0123456789", 1), 0);
  EXPECT_TRUE(sessionToken(token, reason)) << reason;
  EXPECT_EQ(token, "given_token-0123456789");
  ASSERT_EQ(setenv("FIELDEXPLORER_TOKEN", "short", 1), 0);
  EXPECT_FALSE(sessionToken(token, reason));
  ASSERT_EQ(setenv("FIELDEXPLORER_TOKEN", "", 1), 0);  // set but empty: refused, not replaced
  EXPECT_FALSE(sessionToken(token, reason));
  ASSERT_EQ(unsetenv("FIELDEXPLORER_TOKEN"), 0);
  std::string first, second;
  ASSERT_TRUE(sessionToken(first, reason)) << reason;
  ASSERT_TRUE(sessionToken(second, reason)) << reason;
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, second);
}

TEST(WebToken, ComparesEqualForTheVeryTokenOnly) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct CASE {
    std::string given;
    bool equal;
  };
  const CASE cases[] = {
      {token, true},
      {"1123456789abcdef0123456789abcdef", false},  // the first differs
      {"0123456789abcdef0123456789abcdee", false},  // the last
      {"0123456789abcdeF0123456789abcdef", false},  // the case of one
      {"0123456789abcdef0123456789abcde", false},   // one short
      {token + "0", false},                         // one long
      {"", false},
      {std::string(32, '\0'), false},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(tokensEqual(c.given, token), c.equal) << "'" << c.given << "'";
  }
  EXPECT_TRUE(tokensEqual("", ""));
  // the differences of every byte add up: two bytes that cancel out in a
  // sum (one up, one down) still differ
  EXPECT_FALSE(tokensEqual("ab", "ba"));
  EXPECT_FALSE(tokensEqual("a\x01",
                           "\x01"
                           "a"));
}

}  // namespace

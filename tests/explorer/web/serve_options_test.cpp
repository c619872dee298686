// --serve on the command line: the addresses [HOST:]PORT it takes and a
// must-fail table of those it refuses, and the options it cannot go with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EXPLORER_OPTIONS.h"

namespace {

TEST(ServeOptions, AddressesTaken) {
  struct CASE {
    const char* value;
    const char* host;
    int port;
  };
  const CASE cases[] = {
      {"0", "127.0.0.1", 0},
      {"8080", "127.0.0.1", 8080},
      {"65535", "127.0.0.1", 65535},
      {"127.0.0.1:9000", "127.0.0.1", 9000},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"localhost:1234", "localhost", 1234},
      {"my-host.example.org:1", "my-host.example.org", 1},
      {"[::1]:8080", "::1", 8080},
      {"[fe80::1:2]:0", "fe80::1:2", 0},
      {"00080", "127.0.0.1", 80},
  };
  for (const CASE& c : cases) {
    std::string host, culprit;
    // No row expects -1, so a parse that returns true without setting the port fails even on the
    // row "0".
    int port = -1;
    EXPECT_TRUE(parseServeAddress(c.value, host, port, culprit)) << c.value << ": " << culprit;
    EXPECT_EQ(host, c.host) << c.value;
    EXPECT_EQ(port, c.port) << c.value;
  }
}

TEST(ServeOptions, AddressesRefused) {
  const char* const cases[] = {
      "",
      "65536",
      "-1",
      "80x",
      "0x50",
      ":8080",
      "host:",
      "host:port",
      "a:b:8080",
      "::1:8080",
      "[::1]",
      "[::1]8080",
      "[::1]:",
      "[1.2.3]:80",
      "[nothost]:80",
      "-host:80",
      "host-:80",
      "ho_st:80",
      "a..b:80",
      ".a:80",
      "a b:80",
      "host;rm:80",
      "123456789:80x",
      "99999999999",
      "[::1]:65536",
  };
  for (const char* value : cases) {
    // Neither start value can come from a row, so the checks below show that a refusal leaves both
    // outputs as they were, even where the host part is good, as in "[::1]:65536".
    std::string host = "unchanged", culprit;
    int port = -7;
    EXPECT_FALSE(parseServeAddress(value, host, port, culprit)) << "'" << value << "'";
    // The culprit has to name the option, since it is the text that tells the user which argument
    // was wrong.
    EXPECT_NE(culprit.find("--serve"), std::string::npos) << culprit;
    EXPECT_EQ(host, "unchanged") << value;
    EXPECT_EQ(port, -7) << value;
  }
  // a label of 63 is a name, one of 64 is not
  std::string host, culprit;
  int port = 0;
  EXPECT_TRUE(parseServeAddress(std::string(63, 'a') + ":1", host, port, culprit));
  EXPECT_FALSE(parseServeAddress(std::string(64, 'a') + ":1", host, port, culprit));
}

TEST(ServeOptions, ServeGoesWithTheSessionsOptionsButNotWithTheHeadlessRuns) {
  EXPLORER_OPTIONS options;
  std::string culprit;
  // The value with brackets and colons must come through the whole command line as it does through
  // parseServeAddress: "[::1]:0" ends as host "::1" and port 0.
  ASSERT_TRUE(
      parseOptions({"--serve", "[::1]:0", "--lowpass", "8", "--live", "feed"}, options, culprit))
      << culprit;
  EXPECT_TRUE(options.serve);
  EXPECT_EQ(options.serveHost, "::1");
  EXPECT_EQ(options.servePort, 0);
  EXPECT_EQ(options.liveStream, "feed");
  EXPLORER_OPTIONS plain;
  ASSERT_TRUE(parseOptions({"a.png"}, plain, culprit));
  EXPECT_FALSE(plain.serve);

  // The rows mix both spellings, "--serve 0" and "--serve=0", and put the clashing option before
  // and after it. The rest are a repeated option, a missing value and a port above 65535.
  const std::vector<std::vector<std::string>> refused = {
      {"--serve", "0", "--save", "picture=a.png"},
      {"--profile", "p.csv", "--serve=0", "a.png"},
      {"--serve", "0", "--serve", "1"},
      {"--serve"},
      {"--serve", "70000"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    EXPLORER_OPTIONS o;
    EXPECT_FALSE(parseOptions(arguments, o, culprit)) << arguments[0] << " " << arguments[1];
    EXPECT_NE(culprit.find("--serve"), std::string::npos) << culprit;
  }
  EXPECT_NE(helpText().find("--serve [HOST:]PORT"), std::string::npos);
}

}  // namespace

// The explorer's keys and mouse actions, in one table that the console help
// (`?`), the panel and --help all print.
#ifndef EXPLORER_KEYS_H
#define EXPLORER_KEYS_H

#include <string>

struct KEY_HELP {
  const char* key;
  const char* does;
};

const KEY_HELP* keyTable(int& count);
// One line per key: "  key   does"
std::string keyHelpText();

#endif

// A page's `w` (`save`): the files the window's `w` writes of what the panes
// show (shownViewFiles, SAVED_VIEWS.h), their bytes made in memory by the
// same writers, none written on the server; named as the window would name
// them, with the number of this save.
#ifndef WEB_SAVE_H
#define WEB_SAVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "EXPLORER_SESSION.h"

struct WEB_FILE {
  std::string name;  // "explorer_space_3.png"
  std::vector<uint8_t> bytes;
};

// The files of save `number`; false with the message naming the file that
// could not be made (`files` then holds the ones before it).
bool savedFiles(const EXPLORER_SESSION& session, int number, std::vector<WEB_FILE>& files,
                std::string& error);

#endif

/*
 * Makes the files of one save in memory by running the writer of each shown view in turn, stopping
 * at the first failure and keeping those already made.
 */
#include "WEB_SAVE.h"

#include "EXPLORER_COMMANDS.h"
#include "OUTPUT_FILES.h"

bool savedFiles(const EXPLORER_SESSION& session, int number, std::vector<WEB_FILE>& files,
                std::string& error) {
  files.clear();
  for (const SHOWN_VIEW_FILE& shown : shownViewFiles(session)) {
    WEB_FILE file;
    file.name = shown.prefix + std::to_string(number) + shown.suffix;
    std::string reason;
    if (!writeToBytes(shown.write, file.bytes, reason)) {
      error = " Could not make " + file.name + ": " + reason;
      return false;
    }
    files.push_back(std::move(file));
  }
  return true;
}

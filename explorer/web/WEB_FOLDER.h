// Where the page's files are: FIELDEXPLORER_WEB when set (tests), else the
// installed share/fieldviewer/web beside the program's bin folder, else the
// build tree's page folder (FIELDEXPLORER_BUILD_WEB, for runs from the
// build tree). A folder counts when it holds index.html.
#ifndef WEB_FOLDER_H
#define WEB_FOLDER_H

#include <string>

// The folder's real path, or empty with `looked` naming where it looked.
std::string findWebFolder(const std::string& programPath, std::string& looked);

#endif

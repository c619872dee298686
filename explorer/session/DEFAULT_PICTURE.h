// Where the explorer finds its picture when none is given: bunny.png of the
// working folder, else the bundled one, looked for beside the program as
// installed (<bin>/../share/fieldviewer/bunny.png) and in the source tree
// the build came from.
#ifndef DEFAULT_PICTURE_H
#define DEFAULT_PICTURE_H

#include <string>

// The file to show, and in `said` the sentence that says which; empty when
// there is none (with `said` telling where it looked).
std::string defaultPicture(const std::string& programPath, std::string& said);

#endif

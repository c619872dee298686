// The headless run (--save, --profile) of a stack. A target whose name holds
// one %d (%04d, %5d, ...) gets a file a frame, the frame number (from 0) in
// its place; --frame K writes frame K alone, into the name as given (or
// numbered K). Without either, a data target (.npy, .tif, .fits) would need
// a writer of several frames in one file, which the data writers do not
// offer yet: it is refused, as is a PNG target, whose picture holds one
// frame. The spectrogram view is written once, after every frame written
// has been shown. --profile writes the profile of every frame written, a
// line per bin with the frame first (frame,bin,radius,...). Every file is
// written beside its target and renamed only when all are whole.
#ifndef STACK_SAVES_H
#define STACK_SAVES_H

#include <string>
#include <vector>

#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_SESSION.h"

// A file name with a frame number in it: the text before and after one
// printf integer conversion (%d, %0Nd, %Nd).
struct FRAME_NAME_PATTERN {
  std::string before;
  std::string after;
  int width = 0;
  bool zeros = false;
};

// True when `name` holds exactly one such conversion; `several` tells of
// more than one (no pattern then).
bool frameNamePattern(const std::string& name, FRAME_NAME_PATTERN& pattern, bool& several);
std::string frameFileName(const FRAME_NAME_PATTERN& pattern, int frame);

// The CSV of the profiles of several frames: "frame," before the profile's
// header and the frame number before each bin's line; with sized cells the
// columns in their unit after (PROFILE_UNITS.h).
std::string stackProfileCsv(const std::vector<int>& frames,
                            const std::vector<std::vector<PROFILE_BIN>>& profiles,
                            const CELL_GEOMETRY& geometry = CELL_GEOMETRY());

// The whole run on the stack of `session`; the names written come back in
// `written`. False with a message naming the culprit (nothing written).
bool saveStackViews(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                    std::vector<std::string>& written, std::string& error);

#endif

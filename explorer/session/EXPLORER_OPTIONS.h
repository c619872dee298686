// The explorer's command line: fieldexplorer [OPTIONS] [FILE...]. Several
// FILE arguments are the frames of a stack in the order given (FIELD_STACK.h).
// --serve [HOST:]PORT serves the session to web browsers instead of opening
// the window (explorer/web/).
// parseOptions
// fills EXPLORER_OPTIONS or says what is wrong; the caller prints the usage
// line (usageLine) with the culprit and ends with status 2.
#ifndef EXPLORER_OPTIONS_H
#define EXPLORER_OPTIONS_H

#include <string>
#include <vector>

#include "CELL_GEOMETRY.h"
#include "COLORMAP.h"
#include "FOURIER_ANALYSIS.h"
#include "FREQUENCY_FILTER.h"
#include "PROFILE_FIT.h"
#include "SPACE_SCALE.h"
#include "VIEW_TABLE.h"
#include "VOLUME_OPTIONS.h"

// Playback's frame rate unless --fps says another, and its limits.
const double kDefaultFramesPerSecond = 10;
const double kLowestFramesPerSecond = 0.1;
const double kHighestFramesPerSecond = 1000;

struct SAVE_REQUEST {
  VIEW view;
  std::string fileName;
};

struct EXPLORER_OPTIONS {
  std::vector<std::string> files;  // none: the default picture
  // the frame shown first, or the one frame a headless run writes; -1: none
  // given (the window starts at frame 0, a headless run writes every frame)
  int frame = -1;
  double fps = kDefaultFramesPerSecond;  // playback of a stack
  std::vector<SAVE_REQUEST> saves;
  // the panes' first views in the window
  VIEW spaceView = VIEW::PICTURE;
  VIEW spectrumView = VIEW::MAGNITUDE;
  bool colormapGiven = false;
  COLORMAP colormap = COLORMAP::GREY;
  SPACE_SCALE scale;  // --scale, --limits: the space views'
  FREQUENCY_FILTER filter;
  std::string maskFile;  // empty: no mask
  ANALYSIS analysis;
  std::string profileFile;  // empty: no profile
  CELL_GEOMETRY cellSize;   // --cell-size; not sized: the file's, if any
  VOLUME_OPTIONS volumes;   // --volume, --energy-spectrum, --components
  std::string liveStream;   // empty: not live; else the stream followed
  // --fit A:B, --compensate N
  PROFILE_FIT_SETTINGS profileFit;
  // --serve: the address the session is served on to web browsers
  bool serve = false;
  std::string serveHost = "127.0.0.1";  // an IPv6 literal without its brackets
  int servePort = 0;                    // 0: a free port
  bool help = false;
  bool version = false;
  bool headless() const {
    return !saves.empty() || !profileFile.empty() || !volumes.energySpectrumFile.empty();
  }
};

// --serve's value, [HOST:]PORT: PORT 0 to 65535 in decimal; HOST an IPv4
// literal, an IPv6 literal in brackets ([::1]) or a host name (letters,
// digits, '-' and '.', labels of 1 to 63, at most 253 in all); without it
// 127.0.0.1. False with `culprit` set.
bool parseServeAddress(const std::string& value, std::string& host, int& port,
                       std::string& culprit);

// False with `culprit` set to a sentence naming the wrong argument.
bool parseOptions(const std::vector<std::string>& arguments, EXPLORER_OPTIONS& options,
                  std::string& culprit);

std::string usageLine();
// The --help text: usage, options, views, maps, keys.
std::string helpText();
std::string versionText();

#endif

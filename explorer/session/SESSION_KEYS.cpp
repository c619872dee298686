/*
 * Turns one typed key into a command and works out what it changed by comparing the session and
 * viewer before and after. runKey takes a SEEN snapshot, lets the volume keys and then the general
 * key table try the key, takes a second snapshot and turns the differences into flags. The
 * commands therefore report no changes themselves; they only have to leave their mark in a value
 * that SEEN copies. A key that neither table knows leaves `known` false.
 */
#include "SESSION_KEYS.h"

#include <cstdio>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_KEYS.h"
#include "POINTER_COMMANDS.h"
#include "SCALE_COMMANDS.h"
#include "SESSION_MESSAGES.h"
#include "STACK_COMMANDS.h"
#include "VOLUME_SESSION.h"

namespace {

// What a front end looks at to know what a command changed.
struct SEEN {
  // `messages` copies the running count of lines said, not the queue's length: the queue stops
  // growing at eight lines, so its length would miss a ninth.
  long revision, messages;
  int frame;
  VIEW space, spectrum;
  bool mapGiven;
  COLORMAP map;
  SPACE_SCALE scale;
  bool playing;
  CAMERA camera;
  bool panelShown;
  // The volume's own revision, or 0 while no volume is open.
  long volume;

  explicit SEEN(const EXPLORER_SESSION& s, const EXPLORER_VIEWER& v)
      : revision(s.model.revision()),
        messages(s.messagesSaid),
        frame(s.model.frame()),
        space(s.spaceView),
        spectrum(s.spectrumView),
        mapGiven(s.mapGiven),
        map(s.map),
        scale(s.scale),
        playing(s.playing),
        camera(v.camera),
        panelShown(v.panelShown),
        volume(s.volume ? s.volume->revision : 0) {}
};

// Returns true for a key it has a case for, even when the command then had nothing to do; false
// only from the default case.
bool runKeyCommand(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, unsigned char key) {
  switch (key) {
    case 's':
      nextSpaceView(session);
      return true;
    case '{':
    case '}':
      // The two factors are reciprocals, 1.25 and 0.8, so one press of each multiplies out to 1.
      changeMaskBrushRadius(session, key == '}' ? 1.25 : 1 / 1.25);
      return true;
    case 'b':
      toggleMaskBrushSoftness(session);
      return true;
    case 'x':
      clearMask(session);
      return true;
    case 'l':
      loadMask(session);
      return true;
    case 'p':
      nextFilterKind(session);
      return true;
    case 't':
      nextFilterShape(session);
      return true;
    case 'o':
      nextButterworthOrder(session);
      return true;
    case '-':
      // The keys - and = pass index 0 while _ and + pass 1, with the same pair of reciprocal
      // factors.
      scalePeriod(session, 0, 1 / 1.25);
      return true;
    case '=':
      scalePeriod(session, 0, 1.25);
      return true;
    case '_':
      scalePeriod(session, 1, 1 / 1.25);
      return true;
    case '+':
      scalePeriod(session, 1, 1.25);
      return true;
    case 'a':
      nextAnalysis(session);
      return true;
    case '(':
      stepWindowParameter(session, -1);
      return true;
    case ')':
      stepWindowParameter(session, 1);
      return true;
    case 'm':
      toggleRecording(session);
      return true;
    case '?':
      // Printed directly, not through say(), so the help stays out of the kept lines and does not
      // set the `messages` flag. The "%s" keeps a percent sign in the text from being read as a
      // format.
      std::printf("%s", keyHelpText().c_str());
      std::fflush(stdout);
      return true;
    case 'q':
      quit(session);
      return true;
    case 'f':
      nextSpectrumView(session);
      return true;
    case 'c':
      nextColormap(session);
      return true;
    case 'i':
      nextSpaceScale(session);
      return true;
    case 'I':
      nextSpaceLimitsOf(session);
      return true;
    case 'v':
      printReadout(session, viewer);
      return true;
    case '[':
      changeBrushRadius(session, 1 / 1.25);
      return true;
    case ']':
      changeBrushRadius(session, 1.25);
      return true;
    case ',':
      changePaintValue(session, -0.1f);
      return true;
    case '.':
      changePaintValue(session, 0.1f);
      return true;
    case '0':
      // Replaces the whole camera with a default one. Pressed when the view is already reset, it
      // still says its line, so `messages` is set but `viewer` is not.
      viewer.camera = CAMERA();
      say(session, " Pan and zoom reset");
      return true;
    case 'h':
      // Flipped before the message is chosen, so the line names the new state.
      viewer.panelShown = !viewer.panelShown;
      say(session, viewer.panelShown ? " Panel shown" : " Panel hidden");
      return true;
    case 'r':
      reloadPicture(session);
      return true;
    case 'w':
      saveShownViews(session);
      return true;
    case ' ':
      togglePlayback(session);
      return true;
    case '<':
      stepFrame(session, -1);
      return true;
    case '>':
      stepFrame(session, 1);
      return true;
    default:
      return false;
  }
}

}  // namespace

SESSION_CHANGES runKey(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, unsigned char key) {
  const SEEN before(session, viewer);
  SESSION_CHANGES changes;
  // The volume keys come first, and || stops at the first that takes the key, so a key handled
  // there does not also run its general command.
  changes.known = runVolumeKey(session, key) || runKeyCommand(session, viewer, key);
  const SEEN after(session, viewer);
  changes.views = before.revision != after.revision || before.frame != after.frame ||
                  before.space != after.space || before.spectrum != after.spectrum ||
                  before.mapGiven != after.mapGiven || before.map != after.map ||
                  before.scale != after.scale || before.volume != after.volume;
  // The camera is compared field by field; a new field in it that affects drawing needs its own
  // comparison here.
  changes.viewer = before.camera.zoom != after.camera.zoom ||
                   before.camera.panX != after.camera.panX ||
                   before.camera.panY != after.camera.panY || before.panelShown != after.panelShown;
  changes.messages = before.messages != after.messages;
  // Also catches a pause that no key asked for: when > meets a frame that cannot be read,
  // showFrame stops playback, and this flag and `messages` are set.
  changes.playback = before.playing != after.playing;
  // The state as it stands, not a difference between the snapshots.
  changes.quit = session.quit;
  return changes;
}

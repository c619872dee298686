// The viewer's logic without a window: start-up work, camera centring, the
// pointer-to-cell mapping, the keyboard and mouse commands, painting, the
// value readout and the help text. The GLUT callbacks forward to these, so
// every rule here runs the same in the program and in tests.
#ifndef VIEWER_COMMANDS_H
#define VIEWER_COMMANDS_H

#include <sstream>
#include <string>

#include "FIELD_2D.h"

// Composes the snapshot file name of the `w` command.
class TimeStamper {
 public:
  std::stringstream stream;
};

// Reads "bunny.png" into field and stores the real and imaginary parts of
// its transform; a missing picture ends the process with status 1.
void runOnce();

// Centres the camera on the picture by the aspect ratio of xRes by yRes.
void centerCamera();

// Prints the 14-line help text of the `?` command.
void printCommands();

// Maps the window pixel (x, y) to the cell under it, clamped to the view's
// xRes by yRes, into xField and yField.
void refreshMouseFieldIndex(int x, int y);

// One keyboard command; keys not in the table do nothing.
void keyCommand(unsigned char key);

// A button event with the modifier bits GLUT reported for it.
void mouseButtonCommand(int button, int state, int modifiers, int x, int y);

// Pointer motion with a button held: paint, pan or zoom.
void mouseMotionCommand(int x, int y);

// Paints cell (xField, yField) of field white when field holds it; returns
// whether it did.
bool paintCell();

// The field chosen by drawingField.
const FIELD_2D& shownField();

// Width and height of the drawn quad in world units, from xRes and yRes.
float quadWidth();
float quadHeight();

// Whether the readout has a cell to show: the mapped cell lies inside both
// field and the shown field.
bool readoutAvailable();

// "(x, y) = value" for the mapped cell of the shown field; call only when
// readoutAvailable().
std::string readoutText();

#endif

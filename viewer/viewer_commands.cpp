// The viewer's commands and start-up work, on the globals of viewer_state.
// All pointer and view arithmetic is single precision, as the drawing code
// uses it, so that the cell picked is the cell drawn under the pointer.
#include "viewer_commands.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "viewer_state.h"

namespace {

void say(const char* text) {
  std::cout << text << std::endl;
}

// The name carries the time in seconds, so two snapshots within one second get the same name. What
// is written is field, whichever field is shown.
void writeSnapshot() {
  TimeStamper stamper;
  stamper.stream << "output"
                 << "_" << static_cast<long long>(time(nullptr)) << ".png";
  field.writePNG(stamper.stream.str());
}

void reloadPicture() {
  field.readPNG("bunny.png");
  // The quad and the pointer mapping are computed from xRes and yRes, so these must follow the new
  // size.
  xRes = field.xRes();
  yRes = field.yRes();
}

// The first press only sets the flag, and each display pass adds a frame while it is set; the
// second press writes the movie out before the reset.
void toggleMovieCapture() {
  if (!captureMovie) {
    say(" Starting to capture movie. ");
    captureMovie = true;
    return;
  }
  movie.writeMovie("movie.mov");
  movie.reset();
  captureMovie = false;
}

// In GLUT terms: left button, down, with shift held. Before any click mouseButton is -1, which
// rules painting out although the -1 in mouseModifiers has the shift bit set.
bool paintingDrag() {
  return mouseButton == 0 && mouseState == 0 && (mouseModifiers & 1) != 0;
}

int clampCell(int index, int count) {
  if (index < 0)
    return 0;
  if (index >= count)
    return count - 1;
  return index;
}

}  // namespace

void runOnce() {
  field.readPNG("bunny.png");
  fieldFFT.FFT(field);
  realField = fieldFFT.real();
  imaginaryField = fieldFFT.imaginary();
}

// The longer side spans one world unit, so only the shorter axis is set: a 200 x 400 picture gives
// x 0.25 while y keeps its starting 0.5.
void centerCamera() {
  if (xRes < yRes)
    eyeCenter.x = (static_cast<float>(xRes) / static_cast<float>(yRes)) * 0.5f;
  if (yRes < xRes)
    eyeCenter.y = (static_cast<float>(yRes) / static_cast<float>(xRes)) * 0.5f;
}

void printCommands() {
  say("=============================================================== ");
  say(" FFT field viewer code for Tarnwick ");
  say("=============================================================== ");
  say(" q           - quit");
  say(" v           - type the value of the cell under the mouse");
  say(" g           - throw a grid over everything");
  say(" m           - start/stop capturing a movie");
  say(" r           - read in a PNG file ");
  say(" w           - write out a PNG file ");
  say(" f           - switch between spatial, FFT real, and FFT imaginary fields");
  say(" n           - normalize the field being drawn ");
  say(" left mouse  - pan around");
  say(" right mouse - zoom in and out ");
  say(" shift left mouse - draw on the grid ");
}

void refreshMouseFieldIndex(int x, int y) {
  const float hz = zoom * 0.5f;
  const float left = eyeCenter.x - hz;
  const float right = eyeCenter.x + hz;
  const float bottom = eyeCenter.y - hz;
  const float top = eyeCenter.y + hz;

  // where world 0 and 1 fall as fractions of the window
  const double width = static_cast<double>(right) - static_cast<double>(left);
  const double height = static_cast<double>(top) - static_cast<double>(bottom);
  // At zoom 2 with the eye at 0.5 the view runs from -0.5 to 1.5, so x0 is 0.25 and x1 is 0.75.
  const float x0 = static_cast<float>((0.0 - left) / width);
  const float x1 = static_cast<float>((1.0 - left) / width);
  const float y0 = static_cast<float>((0.0 - bottom) / height);
  const float y1 = static_cast<float>((1.0 - bottom) / height);

  const float u = static_cast<float>(x) / static_cast<float>(xScreenRes);
  // Window y counts downwards and world y upwards, hence the flip.
  const float v = static_cast<float>(yScreenRes - y) / static_cast<float>(yScreenRes);

  const float fx = static_cast<float>(xRes);
  const float fy = static_cast<float>(yRes);
  // Cells per world unit, which is the longer side's count on both axes: 200 x 400 gives 400 for
  // each, so the 0.5 wide quad holds 200 cells.
  const float sx = (xRes < yRes ? fy / fx : 1.0f) * fx;
  const float sy = (xRes > yRes ? fx / fy : 1.0f) * fy;

  const int i = static_cast<int>((u - x0) / (x1 - x0) * sx);
  const int j = static_cast<int>((v - y0) / (y1 - y0) * sy);
  xField = clampCell(i, xRes);
  yField = clampCell(j, yRes);
}

void keyCommand(unsigned char key) {
  switch (key) {
    case '?':
      printCommands();
      break;
    case 'f':
      drawingField = (drawingField + 1) % 3;
      if (drawingField == 0)
        say(" Drawing spatial field");
      else if (drawingField == 1)
        say(" Drawing real field");
      else
        say(" Drawing imaginary field");
      break;
    case 'g':
      drawingGrid = !drawingGrid;
      break;
    case 'm':
      toggleMovieCapture();
      break;
    case 'n':
      normalizing = !normalizing;
      break;
    case 'q':
      exit(0);
    case 'r':
      reloadPicture();
      break;
    case 'v':
      drawingValues = !drawingValues;
      break;
    case 'w':
      writeSnapshot();
      break;
    default:
      break;
  }
}

void mouseButtonCommand(int button, int state, int modifiers, int x, int y) {
  // Stored before the test below because GLUT's motion events carry no button or modifiers of
  // their own.
  mouseButton = button;
  mouseState = state;
  mouseModifiers = modifiers;
  if (button == 0 && state == 0 && (modifiers & 1) != 0) {
    refreshMouseFieldIndex(x, y);
    paintCell();
    return;
  }
  xMouse = x;
  yMouse = y;
}

void mouseMotionCommand(int x, int y) {
  // the modifiers held at the press decide, so shift mid-drag changes nothing
  if (paintingDrag()) {
    refreshMouseFieldIndex(x, y);
    paintCell();
    return;
  }
  const float dy = static_cast<float>(y - yMouse);
  if (mouseButton == 2) {
    // Dragging down by 100 pixels lowers zoom by 0.1, which shows a smaller square and so enlarges
    // the picture.
    zoom = dy * -0.001f + zoom;
  } else if (mouseButton == 0) {
    const float dx = static_cast<float>(x - xMouse);
    // The eye moves against the pointer in x so that the picture follows it; y has the opposite
    // sign because window y runs downwards.
    eyeCenter.x = eyeCenter.x - dx * 0.001f;
    eyeCenter.y = dy * 0.001f + eyeCenter.y;
  }
  xMouse = x;
  yMouse = y;
}

bool paintCell() {
  // Checked against field's own size, since the mapping clamps to xRes and yRes, which can differ
  // from it; -1 means no cell has been mapped yet.
  if (xField < 0 || yField < 0 || xField >= field.xRes() || yField >= field.yRes())
    return false;
  field(xField, yField) = 1.0f;
  return true;
}

const FIELD_2D& shownField() {
  if (drawingField == 2)
    return imaginaryField;
  if (drawingField == 1)
    return realField;
  return field;
}

float quadWidth() {
  return xRes < yRes ? static_cast<float>(xRes) / static_cast<float>(yRes) : 1.0f;
}

float quadHeight() {
  return yRes < xRes ? static_cast<float>(yRes) / static_cast<float>(xRes) : 1.0f;
}

bool readoutAvailable() {
  if (xField < 0 || yField < 0 || xField >= field.xRes() || yField >= field.yRes())
    return false;
  // after `r` of a larger picture the transform fields are smaller than field
  const FIELD_2D& shown = shownField();
  return xField < shown.xRes() && yField < shown.yRes();
}

std::string readoutText() {
  const FIELD_2D& shown = shownField();
  // Cells are indexed row by row: cell (3, 2) of a 400 wide field is at 3 + 2 * 400 = 803.
  const float value = shown[xField + yField * shown.xRes()];
  char text[128];
  snprintf(text, sizeof(text), "(%i, %i) = %f", xField, yField, static_cast<double>(value));
  return text;
}

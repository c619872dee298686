// Window creation and the input callbacks of the viewer.
#include "viewer_window.h"

#include <GL/glut.h>

#include "viewer_commands.h"
#include "viewer_display.h"
#include "viewer_state.h"

// glutInit must have run before this, and control does not come back to the caller, since
// glutMainLoop never returns.
void glvuWindow() {
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(xScreenRes, yScreenRes);
  glutInitWindowPosition(10, 10);
  // Creates the GL context that the GL calls below need.
  glutCreateWindow(windowLabel.c_str());

  glViewport(0, 0, xScreenRes, yScreenRes);
  glClearColor(0.1f, 0.1f, 0.1f, 0.0f);

  glutDisplayFunc(glutDisplay);
  glutIdleFunc(glutIdle);
  glutKeyboardFunc(glutKeyboard);
  glutSpecialFunc(glutSpecial);
  glutMouseFunc(glutMouseClick);
  glutMotionFunc(glutMouseMotion);
  glutPassiveMotionFunc(glutPassiveMouseMotion);

  glutMainLoop();
}

void glutKeyboard(unsigned char key, int, int) {
  keyCommand(key);
  glutPostRedisplay();
}

void glutSpecial(int, int, int) {}

void glutMouseClick(int button, int state, int x, int y) {
  // GLUT reports modifiers only during keyboard, special and mouse button callbacks, so they are
  // read here and kept for the motion events.
  const int modifiers = glutGetModifiers();
  mouseButtonCommand(button, state, modifiers, x, y);
  glutPostRedisplay();
}

void glutMouseMotion(int x, int y) {
  mouseMotionCommand(x, y);
  glutPostRedisplay();
}

// Keeps the readout on the cell under the pointer while no button is held.
void glutPassiveMouseMotion(int x, int y) {
  refreshMouseFieldIndex(x, y);
  glutPostRedisplay();
}

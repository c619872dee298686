// fieldviewer: shows the picture "bunny.png" of the working directory and
// the real and imaginary parts of its Fourier transform in one GLUT window.
#include <GL/glut.h>

#include "viewer_commands.h"
#include "viewer_window.h"

int main(int argc, char** argv) {
  centerCamera();
  runOnce();
  glutInit(&argc, argv);
  glvuWindow();
  return 0;
}

// Fixed-function drawing of the shown field: a float luminance texture with
// nearest filtering on a quad of the picture's aspect, in an orthographic
// view of side zoom around eyeCenter.
#include "viewer_display.h"

#include <GL/glut.h>

#include "viewer_commands.h"
#include "viewer_state.h"

void glutIdle() {
  updateTexture(shownField());
  glutPostRedisplay();
}

namespace {

// The normalised copy of the shown field, kept from pass to pass while
// normalising is on, so that a pass allocates nothing.
FIELD_2D normalizedCopy;

}  // namespace

// Uploading only reads the cells, so without normalising the shown field
// goes up as it is: a copy per pass would cost as much as the upload itself
// for large pictures, and the texture comes out the same.
void updateTexture(const FIELD_2D& shown) {
  const FIELD_2D* cells = &shown;
  if (normalizing) {
    normalizedCopy = shown;
    normalizedCopy.normalize();
    cells = &normalizedCopy;
  } else if (normalizedCopy.data() != nullptr) {
    normalizedCopy = FIELD_2D();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, cells->xRes(), cells->yRes(), 0, GL_LUMINANCE, GL_FLOAT,
               cells->data());
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glEnable(GL_TEXTURE_2D);
}

void glutDisplay() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(zoom * -0.5f, 0.5f * zoom, zoom * -0.5f, 0.5f * zoom, -10, 10);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eyeCenter.x, eyeCenter.y, 1, eyeCenter.x, eyeCenter.y, 0, 0, 1, 0);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const float w = quadWidth();
  const float h = quadHeight();
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, h, 0);
  glTexCoord2f(1, 1);
  glVertex3f(w, h, 0);
  glTexCoord2f(1, 0);
  glVertex3f(w, 0, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);

  if (drawingGrid)
    drawGrid();

  if (readoutAvailable()) {
    // identity model-view: the raster position is in projection coordinates,
    // so the text keeps its place in the window whatever the pan
    glLoadIdentity();
    glColor4f(1, 0, 0, 1);
    const float p = static_cast<float>(-0.95 * (zoom * 0.5f));
    glRasterPos3f(p, p, 0);
    const std::string text = readoutText();
    if (drawingValues)
      printGlString(text);
  }

  if (captureMovie)
    movie.addFrameGL();

  glutSwapBuffers();
}

void drawGrid() {
  glColor4f(0.1f, 0.1f, 0.1f, 1);
  float dx = static_cast<float>(1.0 / xRes);
  float dy = static_cast<float>(1.0 / yRes);
  if (xRes < yRes)
    dx *= static_cast<float>(xRes) / static_cast<float>(yRes);
  if (yRes < xRes)
    dy *= static_cast<float>(yRes) / static_cast<float>(xRes);

  glBegin(GL_LINES);
  for (int i = 0; i <= field.xRes(); i++) {
    glVertex3f(i * dx, 0, 1);
    glVertex3f(i * dx, 1, 1);
  }
  for (int j = 0; j <= field.yRes(); j++) {
    glVertex3f(0, j * dy, 1);
    glVertex3f(1, j * dy, 1);
  }
  glEnd();
}

void printGlString(std::string text) {
  glColor4f(1, 0, 0, 1);
  for (const char c : text) glutBitmapCharacter(GLUT_BITMAP_TIMES_ROMAN_24, c);
}

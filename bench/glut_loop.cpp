// bench_glut_loop W H [capture|store] [FRAMES]: the least a redraw of the
// viewer can cost. An 850 x 850 GLUT window whose idle pass only uploads a
// W x H float luminance field as the texture and whose display pass only
// draws it on a quad and swaps; with "capture" it also reads the drawn frame
// back into one reused buffer, with "store" it keeps each frame read back as
// well, one allocation per row, the way the movie holds its frames. Ends
// after FRAMES redraws (default: never), so a counting shim can time it.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_inputs.h"

namespace {

FIELD_2D* shown = nullptr;
bool capturing = false;
bool storing = false;
std::vector<unsigned char*> storedRows;
long framesLeft = -1;
std::vector<unsigned char> readBack(850 * 850 * 3);

void idle() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, shown->xRes(), shown->yRes(), 0, GL_LUMINANCE, GL_FLOAT,
               shown->data());
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glutPostRedisplay();
}

void display() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-0.5, 0.5, -0.5, 0.5, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-0.5f, -0.5f, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, 1, 0);
  glTexCoord2f(1, 1);
  glVertex3f(1, 1, 0);
  glTexCoord2f(1, 0);
  glVertex3f(1, 0, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  if (capturing) {
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 850, 850, GL_RGB, GL_UNSIGNED_BYTE, readBack.data());
    for (int y = 849; storing && y >= 0; y--) {
      unsigned char* row = new unsigned char[3 * 850];
      std::memcpy(row, &readBack[static_cast<size_t>(y) * 3 * 850], 3 * 850);
      storedRows.push_back(row);
    }
  }
  glutSwapBuffers();
  if (framesLeft > 0 && --framesLeft == 0)
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_glut_loop W H [capture|store] [FRAMES]\n");
    return 1;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "bench_glut_loop: W and H must be positive\n");
    return 1;
  }
  int next = 3;
  if (argc > next &&
      (std::strcmp(argv[next], "capture") == 0 || std::strcmp(argv[next], "store") == 0)) {
    capturing = true;
    storing = std::strcmp(argv[next], "store") == 0;
    next++;
  }
  if (argc > next)
    framesLeft = std::atol(argv[next]);
  static FIELD_2D field = bench::patternField(width, height);
  shown = &field;

  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(850, 850);
  glutInitWindowPosition(10, 10);
  glutCreateWindow("bare loop");
  glViewport(0, 0, 850, 850);
  glClearColor(0.1f, 0.1f, 0.1f, 0.0f);
  glutDisplayFunc(display);
  glutIdleFunc(idle);
  glutMainLoop();
  return 0;
}

// addFrameGL in a GLUT window of its own, under a private Xvfb: the frame read
// back from the window is stored top row first in red, green, blue, even for
// rows that are no multiple of 4 bytes, and the caller's read buffer and pack
// alignment are in effect again afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include <GL/gl.h>
#include <GL/freeglut.h>

#include "QUICKTIME_MOVIE.h"
#include "window_harness.h"

namespace {

const int kWidth = 97;   // 291-byte rows: packing at 4 would shear them
const int kHeight = 50;  // an odd shear (49 bytes on top) would swap channels
const int kBlockWidth = 32;
const int kBlockHeight = 20;

// Blue everywhere, a red block in the bottom-left corner, a green one top right.
void drawLopsidedFrame() {
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, kBlockWidth, kBlockHeight);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(kWidth - kBlockWidth, kHeight - kBlockHeight, kBlockWidth, kBlockHeight);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glFinish();
}

std::string colourAt(const QUICKTIME_MOVIE& movie, int frame, int x, int y) {
  const unsigned char* p = movie.row(frame * movie.height() + y) + 3 * x;
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

struct GL_STATE {
  GLenum readBuffer;
  GLint packAlignment;
};

TEST(MovieCaptureGL, StoresTheDrawnFrameTopRowFirstAndRestoresReadState) {
  harness::XvfbServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  setenv("DISPLAY", server.display().c_str(), 1);
  int argc = 1;
  char name[] = "movie_capture_gl_tests";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(kWidth, kHeight);
  const int window = glutCreateWindow("capture");
  ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), kWidth);
  ASSERT_EQ(glutGet(GLUT_WINDOW_HEIGHT), kHeight);

  QUICKTIME_MOVIE movie;
  const GL_STATE states[] = {{GL_FRONT, 8}, {GL_BACK, 4}, {GL_FRONT, 1}, {GL_BACK, 2}};
  for (const GL_STATE& state : states) {
    SCOPED_TRACE("read buffer " + std::to_string(state.readBuffer) + ", alignment " +
                 std::to_string(state.packAlignment));
    drawLopsidedFrame();
    glReadBuffer(state.readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, state.packAlignment);
    const int frame = movie.frameCount();
    movie.addFrameGL();
    ASSERT_EQ(movie.frameCount(), frame + 1);
    GLint readBuffer = 0;
    GLint packAlignment = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(readBuffer, static_cast<GLint>(state.readBuffer));
    EXPECT_EQ(packAlignment, state.packAlignment);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(colourAt(movie, frame, kWidth - 1, 0), "0,255,0");   // top right
    EXPECT_EQ(colourAt(movie, frame, 0, 0), "0,0,255");            // top left
    EXPECT_EQ(colourAt(movie, frame, 0, kHeight - 1), "255,0,0");  // bottom left
    EXPECT_EQ(colourAt(movie, frame, kBlockWidth - 1, kHeight - kBlockHeight), "255,0,0");
    EXPECT_EQ(colourAt(movie, frame, kBlockWidth, kHeight - kBlockHeight), "0,0,255");
    EXPECT_EQ(colourAt(movie, frame, kBlockWidth - 1, kHeight - kBlockHeight - 1), "0,0,255");
    EXPECT_EQ(colourAt(movie, frame, kWidth - kBlockWidth, kBlockHeight - 1), "0,255,0");
    EXPECT_EQ(colourAt(movie, frame, kWidth - kBlockWidth - 1, kBlockHeight - 1), "0,0,255");
    EXPECT_EQ(colourAt(movie, frame, kWidth - kBlockWidth, kBlockHeight), "0,0,255");
    EXPECT_EQ(colourAt(movie, frame, kWidth - 1, kHeight - 1), "0,0,255");
  }
  EXPECT_EQ(movie.width(), kWidth);
  EXPECT_EQ(movie.height(), kHeight);
  glutDestroyWindow(window);
  glutExit();  // lets go of the display before its server goes
}

}  // namespace

// addFrameGL: the read-back of the current GLUT window into the frame store.
#include "QUICKTIME_MOVIE.h"

#include <new>
#include <vector>

#include <GL/gl.h>
#include <GL/glut.h>

void QUICKTIME_MOVIE::addFrameGL() {
  // The back buffer holds the frame just drawn; front-buffer read-back gives
  // only black on some platforms (Mesa llvmpipe among them).
  GLint readBuffer = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glReadBuffer(GL_BACK);
  GLint packAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  if (width > 0 && height > 0 && admits(width, height)) {
    const std::ptrdiff_t rowBytes = 3 * static_cast<std::ptrdiff_t>(width);
    const size_t frameBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    // The read-back buffer lives from frame to frame: a fresh one per frame
    // costs a page fault every 4 KiB on top of the rows that are kept.
    if (_readBack.size() != frameBytes) {
      try {
        _readBack.resize(frameBytes);
      } catch (const std::bad_alloc&) {
        std::vector<unsigned char>().swap(_readBack);
        reportMemoryFull();
      }
    }
    if (_readBack.size() == frameBytes) {
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, _readBack.data());
      // OpenGL delivers the bottom row first: walk it backwards from the top.
      storeFrame(_readBack.data() + rowBytes * (height - 1), width, height, -rowBytes);
    }
  }

  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glReadBuffer(static_cast<GLenum>(readBuffer));
}

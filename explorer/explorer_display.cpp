/*
 * Keeps one texture per pane, of the view's full size, and draws it as a single quad placed by the
 * camera. updatePaneTextures compares each pane with what its texture was made from and, on a
 * difference, computes the view, colours it and uploads it; drawPanes then only reads the result.
 * Updating, drawing and releasing all make GL calls, so the context must be current, and an update
 * has to come before the first drawing.
 */
#include "explorer_display.h"

#include <vector>

#include <GL/gl.h>

#include "COLORMAP.h"
#include "PARALLEL_ROWS.h"
#include "SAVED_VIEWS.h"

namespace {

struct PANE_TEXTURE {
  GLuint name = 0;
  int width = 0;
  int height = 0;
  // what the texture was made from
  EXPLORER_MODEL::VIEW_STAMP stamp;
  VIEW view = VIEW::PICTURE;
  COLORMAP map = COLORMAP::GREY;
  FIELD_2D values;
  std::vector<unsigned char> rgb;
};

PANE_TEXTURE panes[2];

void upload(PANE_TEXTURE& pane, const FIELD_2D& values, COLORMAP map) {
  const int w = values.xRes();
  const int h = values.yRes();
  pane.rgb.resize(static_cast<size_t>(w) * h * 3);
  const RGB8* table = colormapTable(map);
  // Each row writes its own 3 * w bytes, so bands of rows can be coloured at the same time; the GL
  // calls stay outside, on the calling thread.
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* row = values.data() + static_cast<long long>(y) * w;
      unsigned char* out = pane.rgb.data() + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++) {
        const RGB8 c = table[valueByte(row[x])];
        out[3 * x] = c.r;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.b;
      }
    }
  });
  if (pane.name == 0) {
    glGenTextures(1, &pane.name);
  }
  glBindTexture(GL_TEXTURE_2D, pane.name);
  // Rows are packed without padding: at w = 5 a row is 15 bytes, and with GL's default alignment
  // of 4 it would be read as 16, skewing the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Texture storage of the same size is refilled in place; another size needs new storage.
  if (pane.width == w && pane.height == h) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pane.rgb.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, pane.rgb.data());
    pane.width = w;
    pane.height = h;
  }
}

void update(PANE_TEXTURE& pane, const EXPLORER_STATE& state, VIEW view, VIEW_RANGE& range) {
  const COLORMAP map = mapForView(view, state.mapGiven, state.map);
  const EXPLORER_MODEL::VIEW_STAMP stamp = state.model.viewStamp(view);
  // On an early return `range` keeps what the last computation stored, which still belongs to the
  // values on the texture. A change of map alone also passes this test and computes the view
  // again.
  if (pane.stamp == stamp && pane.view == view && pane.map == map) {
    return;
  }
  state.model.computeView(view, pane.values, range);
  upload(pane, pane.values, map);
  pane.stamp = stamp;
  pane.view = view;
  pane.map = map;
}

void drawPane(const PANE_TEXTURE& pane, const EXPLORER_STATE& state, int index) {
  const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, index);
  const int w = state.model.xRes();
  const int h = state.model.yRes();
  double left, top, right, bottom;
  // Cell rows grow upwards and window pixels downwards, so the top left corner is cell corner (0,
  // h) and the bottom right one (w, 0).
  pixelOfCell(rect, w, h, state.camera, 0, h, left, top);
  pixelOfCell(rect, w, h, state.camera, w, 0, right, bottom);
  glEnable(GL_SCISSOR_TEST);
  // glScissor counts from the bottom of the window: in a window 800 high, a pane at y = 50 with
  // height 600 starts at 800 - 650 = 150.
  glScissor(rect.x, state.windowHeight - (rect.y + rect.height), rect.width, rect.height);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, pane.name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2d(left, bottom);
  glTexCoord2f(1, 0);
  glVertex2d(right, bottom);
  glTexCoord2f(1, 1);
  glVertex2d(right, top);
  glTexCoord2f(0, 1);
  glVertex2d(left, top);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void updatePaneTextures(EXPLORER_STATE& state) {
  update(panes[0], state, state.spaceView, state.spaceRange);
  update(panes[1], state, state.spectrumView, state.spectrumRange);
}

void drawPanes(const EXPLORER_STATE& state) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped to put y = 0 at the top, so that vertices are given in window
  // pixels.
  glOrtho(0, state.windowWidth, state.windowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  drawPane(panes[0], state, 0);
  drawPane(panes[1], state, 1);
}

void releasePaneTextures() {
  for (PANE_TEXTURE& pane : panes) {
    if (pane.name != 0) {
      glDeleteTextures(1, &pane.name);
      pane.name = 0;
    }
  }
}

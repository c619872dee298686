#include "explorer_display.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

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
  std::vector<uint32_t> pixels;  // BGRA words, as the renderer keeps its textures
};

PANE_TEXTURE panes[2];

// The map's 256 colours and the missing colour (colourIndex) as BGRA words
// (A << 24 | R << 16 | G << 8 | B): uploaded as GL_BGRA words, they go into
// the texture without conversion.
const uint32_t* wordTable(COLORMAP map) {
  static uint32_t tables[4][257];
  static bool made[4] = {false, false, false, false};
  const int index = static_cast<int>(map);
  if (!made[index]) {
    const RGB8* table = colormapTable(map);
    for (int i = 0; i <= kMissingIndex; i++) {
      const RGB8 c = i == kMissingIndex ? kMissingColour : table[i];
      tables[index][i] =
          0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
    }
    made[index] = true;
  }
  return tables[index];
}

// Maps the values to colours and hands the texture the rows that changed
// since the last upload: a painted stroke touches a few rows of the picture,
// and the upload of the whole texture is a large part of a frame.
void upload(PANE_TEXTURE& pane, const FIELD_2D& values, COLORMAP map) {
  const int w = values.xRes();
  const int h = values.yRes();
  const bool fresh = pane.name == 0 || pane.width != w || pane.height != h;
  pane.pixels.resize(static_cast<size_t>(w) * h);
  const uint32_t* table = wordTable(map);
  std::mutex changedMutex;
  int firstChanged = h, lastChanged = -1;
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    const float* cells = values.data();
    int bandFirst = end, bandLast = first - 1;
    for (int y = first; y < end; y++) {
      const size_t row = static_cast<size_t>(y) * w;
      uint32_t* out = pane.pixels.data() + row;
      uint32_t differs = 0;
      for (int x = 0; x < w; x++) {
        const uint32_t word = table[colourIndex(cells[row + x])];
        differs |= word ^ out[x];
        out[x] = word;
      }
      if (differs != 0) {
        bandFirst = std::min(bandFirst, y);
        bandLast = y;
      }
    }
    if (bandLast >= bandFirst) {
      std::lock_guard<std::mutex> lock(changedMutex);
      firstChanged = std::min(firstChanged, bandFirst);
      lastChanged = std::max(lastChanged, bandLast);
    }
  });
  if (pane.name == 0) {
    glGenTextures(1, &pane.name);
  }
  glBindTexture(GL_TEXTURE_2D, pane.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (fresh) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pane.pixels.data());
    pane.width = w;
    pane.height = h;
  } else if (lastChanged >= firstChanged) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstChanged, w, lastChanged - firstChanged + 1, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV,
                    pane.pixels.data() + static_cast<size_t>(firstChanged) * w);
  }
}

bool update(PANE_TEXTURE& pane, const EXPLORER_STATE& state, VIEW view, VIEW_RANGE& range) {
  const COLORMAP map = mapForView(view, state.mapGiven, state.map);
  const EXPLORER_MODEL::VIEW_STAMP stamp = state.model.viewStamp(view);
  if (pane.stamp == stamp && pane.view == view && pane.map == map) {
    return false;
  }
  state.model.computeView(view, pane.values, range);
  upload(pane, pane.values, map);
  pane.stamp = stamp;
  pane.view = view;
  pane.map = map;
  return true;
}

void drawPane(const PANE_TEXTURE& pane, const EXPLORER_STATE& state, int index) {
  const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, index);
  const int w = state.model.xRes();
  const int h = state.model.yRes();
  double left, top, right, bottom;
  pixelOfCell(rect, w, h, state.camera, 0, h, left, top);
  pixelOfCell(rect, w, h, state.camera, w, 0, right, bottom);
  glEnable(GL_SCISSOR_TEST);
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

bool updatePaneTextures(EXPLORER_STATE& state) {
  const bool space = update(panes[0], state, state.spaceView, state.spaceRange);
  const bool spectrum = update(panes[1], state, state.spectrumView, state.spectrumRange);
  return space || spectrum;
}

void drawPanes(const EXPLORER_STATE& state) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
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

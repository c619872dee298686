/*
 * Turns a window pixel into a pane and a cell, and reads out or paints what lies there. The
 * pointer's pane and cell are kept in the viewer: pointAt sets them, and the readout and the
 * strokes use them afterwards, so a stroke points first and paints second. Pane 0 shows space and
 * pane 1 the spectrum or the spectrogram.
 */
#include "POINTER_COMMANDS.h"

#include <cmath>

#include "PHYSICAL_READOUT.h"
#include "READOUT.h"
#include "SESSION_MESSAGES.h"
#include "SPECTROGRAM_VIEW.h"
#include "VOLUME_SESSION.h"

std::string pointerReadout(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  if (session.volume) {
    return volumeReadout(session, viewer);
  }
  const EXPLORER_MODEL& model = session.model;
  // Rounded down rather than cut towards zero: a pointer at -0.3 gives cell -1 and is turned away
  // below, where a plain cast would give cell 0.
  const int x = static_cast<int>(std::floor(viewer.pointerX));
  const int y = static_cast<int>(std::floor(viewer.pointerY));
  if (viewer.pointerPane < 0 || x < 0 || y < 0 || x >= model.xRes() || y >= model.yRes()) {
    return "";
  }
  if (viewer.pointerPane == 0) {
    return describeCell(x, y, model.picture()(x, y)) + describePlace(model.cellGeometry(), x, y);
  }
  // The spectrogram takes the pointer unrounded, since its axes are not the cells of the field;
  // the spectrum below is read by whole cell.
  if (session.spectrumView == VIEW::SPECTROGRAM) {
    return describeSpectrogramReadout(
        spectrogramReadout(model.spectrogram(), viewer.pointerX, viewer.pointerY, model.xRes(),
                           model.yRes()),
        profileAxisUnit(model.cellGeometry()));
  }
  const FREQUENCY_READOUT readout = frequencyReadout(model.analysedSpectrum(), x, y);
  return describeFrequency(readout) +
         describePhysicalFrequency(model.cellGeometry(), readout, model.xRes(), model.yRes());
}

void printReadout(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer) {
  const std::string readout = pointerReadout(session, viewer);
  say(session, readout.empty() ? " Readout: the pointer is off the panes" : " Readout: " + readout);
}

void pointAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px, int py) {
  // Off the panes only the pane number is reset. The last cell stays in pointerX and pointerY, so
  // check the pane before using them.
  viewer.pointerPane = -1;
  for (int pane = 0; pane < 2; pane++) {
    const PANE_RECT rect =
        paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, pane);
    if (rect.contains(px, py)) {
      viewer.pointerPane = pane;
      cellUnderPixel(rect, session.model.xRes(), session.model.yRes(), viewer.camera, px, py,
                     viewer.pointerX, viewer.pointerY);
    }
  }
}

bool paintAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px, int py) {
  pointAt(session, viewer, px, py);
  if (viewer.pointerPane != 0) {
    return false;
  }
  return paintCell(session, viewer.pointerX, viewer.pointerY);
}

bool paintCell(EXPLORER_SESSION& session, double x, double y) {
  // Tested here as well as in the mask stroke, so that a caller painting by cell, without a pixel,
  // is refused too.
  if (session.volume) {
    refuseVolumePaint(session);
    return false;
  }
  // the brush is centred on the cell under the pointer
  return session.model.paint(std::floor(x), std::floor(y), session.brushRadius, session.paintValue);
}

bool paintMaskCells(EXPLORER_SESSION& session, double x0, double y0, double x1, double y1,
                    bool pass) {
  if (session.spectrumView == VIEW::SPECTROGRAM) {
    return false;
  }
  MASK_BRUSH brush = session.maskBrush;
  // The action is set on a copy, so the session's own brush keeps its setting.
  brush.action = pass ? BRUSH_ACTION::PASS : BRUSH_ACTION::STOP;
  session.model.paintMask(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                          static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                          brush);
  return true;
}

bool paintMaskAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px0, int py0, int px1,
                 int py1, bool pass) {
  if (session.volume) {
    refuseVolumePaint(session);
    return false;
  }
  pointAt(session, viewer, px0, py0);
  if (viewer.pointerPane != 1 || session.spectrumView == VIEW::SPECTROGRAM) {
    return false;
  }
  // Copied now because the second pointAt below overwrites the viewer's pointer.
  const double x0 = viewer.pointerX;
  const double y0 = viewer.pointerY;
  // the end is measured in the spectrum pane even where the pointer has left it
  // (over the picture pane it would give a picture cell); the mask clips it
  const PANE_RECT spectrumPane =
      paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, 1);
  double endX = 0, endY = 0;
  cellUnderPixel(spectrumPane, session.model.xRes(), session.model.yRes(), viewer.camera, px1, py1,
                 endX, endY);
  // Leaves the viewer's pointer where the stroke ended; the stroke itself uses the end measured
  // above.
  pointAt(session, viewer, px1, py1);
  return paintMaskCells(session, x0, y0, endX, endY, pass);
}

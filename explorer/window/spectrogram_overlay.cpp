#include "spectrogram_overlay.h"

#include <algorithm>
#include <cmath>

#include "imgui.h"

#include "PANE_LAYOUT.h"
#include "SPECTROGRAM_AXES.h"

namespace {

const ImU32 kTick = IM_COL32(255, 255, 255, 255);
const ImU32 kLabel = IM_COL32(235, 235, 235, 255);
const ImU32 kShade = IM_COL32(0, 0, 0, 150);

void label(ImDrawList* draw, ImVec2 at, const std::string& text) {
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  draw->AddRectFilled(ImVec2(at.x - 1, at.y), ImVec2(at.x + size.x + 1, at.y + size.y), kShade);
  draw->AddText(at, kLabel, text.c_str());
}

}  // namespace

void drawSpectrogramAxes(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  if (session.spectrumView != VIEW::SPECTROGRAM) {
    return;
  }
  const int w = session.model.xRes();
  const int h = session.model.yRes();
  const PANE_RECT pane = paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, 1);
  double left, bottom, right, top;
  pixelOfCell(pane, w, h, viewer.camera, 0, 0, left, bottom);
  pixelOfCell(pane, w, h, viewer.camera, w, h, right, top);
  const float lineHeight = ImGui::GetTextLineHeight();
  const SPECTROGRAM_AXES axes =
      spectrogramAxes(session.model.spectrogram(), w, h, session.model.fileInfo().frameAxis,
                      std::max(1, static_cast<int>((right - left) / 60)),
                      std::max(1, static_cast<int>((bottom - top) / (2.5 * lineHeight))));
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  draw->PushClipRect(
      ImVec2(static_cast<float>(pane.x), static_cast<float>(pane.y)),
      ImVec2(static_cast<float>(pane.x + pane.width), static_cast<float>(pane.y + pane.height)),
      true);
  // below the image when the pane has room for a line there, else inside
  // its bottom edge
  const bool roomBelow = bottom + lineHeight + 6 <= pane.y + pane.height;
  const float edgeY =
      std::floor(static_cast<float>(std::min<double>(bottom, pane.y + pane.height)));
  const float tickY = roomBelow ? edgeY + 5 : edgeY - 5;
  const float labelY = roomBelow ? edgeY + 5 : edgeY - 5 - lineHeight;
  for (const AXIS_TICK& tick : axes.across) {
    double x, y;
    pixelOfCell(pane, w, h, viewer.camera, tick.at, 0, x, y);
    // a whole pixel (ImGui adds the half to reach its centre): a line of 1
    // between two pixels is two grey ones
    const float px = std::floor(static_cast<float>(x));
    draw->AddLine(ImVec2(px, edgeY), ImVec2(px, tickY), kTick, 1.0f);
    label(draw, ImVec2(px + 2, labelY), tick.label);
  }
  // left of the image when there is room for a label, else inside its edge
  const float labelWidth = ImGui::CalcTextSize("0.000").x + 8;
  const bool roomLeft = left - labelWidth >= pane.x;
  const float edgeX = std::floor(static_cast<float>(std::max<double>(left, pane.x)));
  const float tickX = roomLeft ? edgeX - 5 : edgeX + 5;
  for (const AXIS_TICK& tick : axes.up) {
    double x, y;
    pixelOfCell(pane, w, h, viewer.camera, 0, tick.at, x, y);
    const float py = std::floor(static_cast<float>(y));
    draw->AddLine(ImVec2(edgeX, py), ImVec2(tickX, py), kTick, 1.0f);
    const float textWidth = ImGui::CalcTextSize(tick.label.c_str()).x;
    label(draw, ImVec2(roomLeft ? tickX - 2 - textWidth : tickX + 2, py - lineHeight), tick.label);
  }
  // the axes' names: a line below the frames' labels, or above the image,
  // where the pane has room; else inside, clear of the labels
  const std::string across = axes.acrossTitle + " ->";
  const float acrossWidth = ImGui::CalcTextSize(across.c_str()).x;
  const float rightX = static_cast<float>(std::min<double>(right, pane.x + pane.width));
  if (roomBelow && labelY + 2 * lineHeight <= pane.y + pane.height) {
    label(draw, ImVec2(rightX - acrossWidth - 4, labelY + lineHeight), across);
  } else {
    label(
        draw,
        ImVec2(rightX - acrossWidth - 4, roomBelow ? edgeY - lineHeight - 2 : labelY - lineHeight),
        across);
  }
  const std::string up = axes.upTitle + " ^";
  const float topY = static_cast<float>(std::max<double>(top, pane.y));
  if (topY - lineHeight - 2 >= pane.y) {
    label(draw, ImVec2(roomLeft ? edgeX - labelWidth : edgeX + 2, topY - lineHeight - 2), up);
  } else {
    label(draw, ImVec2(edgeX + labelWidth + 4, topY + 2), up);
  }
  draw->PopClipRect();
}

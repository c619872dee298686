#include "explorer_profile_plot.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "imgui.h"

#include "FREQUENCY.h"
#include "VOLUME_SESSION.h"

namespace {

// The signed frequency (u, v) under the pointer over the spectrum pane;
// false elsewhere.
bool pointerFrequency(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer, int& u,
                      int& v) {
  const int w = session.model.xRes();
  const int h = session.model.yRes();
  const int x = static_cast<int>(std::floor(viewer.pointerX));
  const int y = static_cast<int>(std::floor(viewer.pointerY));
  if (session.volume || viewer.pointerPane != 1 || session.spectrumView == VIEW::SPECTROGRAM ||
      x < 0 || y < 0 || x >= w || y >= h) {
    return false;
  }
  u = signedFrequency(elementOfShiftedCell(x, w), w);
  v = signedFrequency(elementOfShiftedCell(y, h), h);
  return true;
}

}  // namespace

void profilePlot(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  const std::vector<PROFILE_BIN>& bins = shownProfile(session);
  if (bins.empty()) {
    return;
  }
  double lowest = INFINITY, highest = -INFINITY, largestRadius = 0;
  for (const PROFILE_BIN& bin : bins) {
    if (bin.meanPower > 0) {
      lowest = std::fmin(lowest, std::log10(bin.meanPower));
      highest = std::fmax(highest, std::log10(bin.meanPower));
    }
    largestRadius = std::fmax(largestRadius, bin.radius);
  }
  if (!(highest >= lowest)) {
    lowest = -1;
    highest = 0;
  }
  if (highest - lowest < 1e-9) {
    highest = lowest + 1;
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float labelHeight = ImGui::GetTextLineHeight();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 120;
  const ImVec2 plot0(origin.x + 34, origin.y + labelHeight);
  const ImVec2 plot1(origin.x + width, origin.y + labelHeight + height);
  draw->AddRectFilled(plot0, plot1, IM_COL32(20, 20, 24, 255));
  draw->AddRect(plot0, plot1, IM_COL32(120, 120, 120, 255));
  auto xOf = [&](double radius) {
    return static_cast<float>(plot0.x + (plot1.x - plot0.x) * radius / largestRadius);
  };
  auto yOf = [&](double power) {
    const double t = (std::log10(power) - lowest) / (highest - lowest);
    return static_cast<float>(plot1.y - (plot1.y - plot0.y) * t);
  };
  // the period scale along the top
  for (double period : {2.0, 4.0, 8.0, 16.0, 64.0}) {
    const double radius = 1.0 / period;
    if (radius <= largestRadius) {
      char label[16];
      std::snprintf(label, sizeof(label), "%g", period);
      const float x = xOf(radius);
      draw->AddLine(ImVec2(x, plot0.y), ImVec2(x, plot0.y + 4), IM_COL32(200, 200, 200, 255));
      draw->AddText(ImVec2(x - 4, origin.y), IM_COL32(200, 200, 200, 255), label);
    }
  }
  draw->AddText(ImVec2(origin.x, origin.y), IM_COL32(200, 200, 200, 255), "px");
  char decade[16];
  std::snprintf(decade, sizeof(decade), "%.0f", std::ceil(highest));
  draw->AddText(ImVec2(origin.x, plot0.y), IM_COL32(200, 200, 200, 255), decade);
  std::snprintf(decade, sizeof(decade), "%.0f", std::floor(lowest));
  draw->AddText(ImVec2(origin.x, plot1.y - labelHeight), IM_COL32(200, 200, 200, 255), decade);
  // One point per pixel column at most (the mean of the bins that fall in
  // it): the software renderer pays for every small segment of a line.
  std::vector<ImVec2> points;
  points.reserve(static_cast<size_t>(plot1.x - plot0.x) + 2);
  int column = -1;
  double sum = 0;
  int count = 0;
  auto flush = [&] {
    if (count > 0) {
      points.emplace_back(static_cast<float>(column) + 0.5f, static_cast<float>(sum / count));
    }
    sum = 0;
    count = 0;
  };
  for (const PROFILE_BIN& bin : bins) {
    if (bin.meanPower > 0) {
      const int x = static_cast<int>(std::floor(xOf(bin.radius)));
      if (x != column) {
        flush();
        column = x;
      }
      sum += yOf(bin.meanPower);
      count++;
    }
  }
  flush();
  draw->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(250, 200, 60, 255), 0,
                    1.0f);
  const PROFILE_BIN* marked = nullptr;
  int u = 0, v = 0;
  if (pointerFrequency(session, viewer, u, v)) {
    const int w = session.model.xRes();
    const int h = session.model.yRes();
    const float x = xOf(frequencyRadius(u, v, w, h));
    draw->AddLine(ImVec2(x, plot0.y), ImVec2(x, plot1.y), IM_COL32(255, 60, 60, 255), 1.5f);
    const int wanted = profileBinOf(u, v, w, h);
    for (const PROFILE_BIN& bin : bins) {
      if (bin.bin == wanted) {
        marked = &bin;
      }
    }
  }
  ImGui::Dummy(ImVec2(width, height + labelHeight));
  ImGui::Text("radius 0 .. %.3g cycles/pixel, log10 power", largestRadius);
  if (marked != nullptr) {
    if (marked->hasAnisotropy) {
      ImGui::Text("bin %d: power %.4g, anisotropy %.2f dB", marked->bin, marked->meanPower,
                  marked->anisotropyDb);
    } else {
      ImGui::Text("bin %d: power %.4g, anisotropy -", marked->bin, marked->meanPower);
    }
  }
}

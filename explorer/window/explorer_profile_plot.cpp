/*
 * Draws the profile on logarithmic axes inside the panel, and lets the user drag out a range of
 * radii to fit a power law to. Each frame the points set the ranges of a PLOT_FRAME, which turns
 * radii and values into screen positions and a pointer position back into a radius. The axes are
 * drawn first, then an invisible button collects the mouse, and the curve, the fit and the
 * pointer's marker go on top, clipped to the plot. Only the start of a drag is kept here between
 * frames; the fitted range and the compensation live in session.profileFit.
 */
#include "explorer_profile_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imgui.h"

#include "FIT_COMMANDS.h"
#include "FREQUENCY.h"
#include "PHYSICAL_READOUT.h"
#include "PLOT_TICKS.h"
#include "PROFILE_FIT.h"
#include "VOLUME_SESSION.h"

namespace {

const ImU32 kText = IM_COL32(200, 200, 200, 255);
const ImU32 kGrid = IM_COL32(52, 52, 58, 255);
const ImU32 kLine = IM_COL32(250, 200, 60, 255);
const ImU32 kFit = IM_COL32(80, 200, 255, 255);
// The fit line's colour at an alpha of 40 out of 255, so the grid shows through the shaded range.
const ImU32 kRange = IM_COL32(80, 200, 255, 40);

// The signed frequency (u, v) under the pointer over the spectrum pane;
// false elsewhere.
bool pointerFrequency(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer, int& u,
                      int& v) {
  const int w = session.model.xRes();
  const int h = session.model.yRes();
  // Floor, because a plain cast rounds towards zero: -0.4 would become cell 0 and count as inside,
  // while floor gives -1, which the test below refuses.
  const int x = static_cast<int>(std::floor(viewer.pointerX));
  const int y = static_cast<int>(std::floor(viewer.pointerY));
  if (session.volume || viewer.pointerPane != 1 || session.spectrumView == VIEW::SPECTROGRAM ||
      x < 0 || y < 0 || x >= w || y >= h) {
    return false;
  }
  // The pane shows the spectrum shifted, so the cell is first turned back into its element and
  // only then into a signed frequency.
  u = signedFrequency(elementOfShiftedCell(x, w), w);
  v = signedFrequency(elementOfShiftedCell(y, h), h);
  return true;
}

// A period picked by the pointer, to 3 significant digits: a drag is no
// finer than that.
double roundedPeriod(double period) {
  // Printing and reading back does the rounding: 12.3456 becomes "12.3" and then 12.3.
  char text[32];
  std::snprintf(text, sizeof(text), "%.3g", period);
  return std::strtod(text, nullptr);
}

// The screen rectangle of the plot and its log axes.
struct PLOT_FRAME {
  ImVec2 p0, p1;
  LOG_AXIS x, y;
  // at() is used as a fraction along the axis: 0 falls on p0.x and 1 on p1.x. yOf measures from
  // p1.y upwards instead, since screen y grows downwards.
  float xOf(double radius) const { return static_cast<float>(p0.x + (p1.x - p0.x) * x.at(radius)); }
  float yOf(double value) const { return static_cast<float>(p1.y - (p1.y - p0.y) * y.at(value)); }
  // The inverse of xOf, for turning the ends of a drag into radii.
  double radiusAt(float screenX) const {
    return x.valueAt((screenX - p0.x) / static_cast<double>(p1.x - p0.x));
  }
};

void drawAxes(ImDrawList* draw, const PLOT_FRAME& frame, float labelHeight) {
  const float width = frame.p1.x - frame.p0.x;
  const float height = frame.p1.y - frame.p0.y;
  // radius along the bottom, labels at the decades
  for (double radius : logTicks(frame.x.low, frame.x.high, static_cast<int>(width / 12))) {
    const float x = frame.xOf(radius);
    draw->AddLine(ImVec2(x, frame.p0.y), ImVec2(x, frame.p1.y), kGrid);
    // The radius over the power of ten at or below it: 0.1 gives 1 and gets a label, 0.2 gives 2
    // and gets only its line. The 1e-9 keeps a decade whose logarithm comes out a hair too small
    // from falling into the decade below and giving 10.
    const double mantissa = radius / std::pow(10.0, std::floor(std::log10(radius) + 1e-9));
    if (std::fabs(mantissa - 1) < 1e-6) {
      const std::string label = tickLabel(radius);
      draw->AddText(ImVec2(x - ImGui::CalcTextSize(label.c_str()).x / 2, frame.p1.y + 1), kText,
                    label.c_str());
    }
  }
  // the period along the top, every label that has room, from the left
  // (the longest period) on
  // clear of the unit's "px" at the left
  float lastRight = frame.p0.x - 34 + ImGui::CalcTextSize("px").x + 2;
  // A period is 1 / radius, so the ends swap: radii from 0.01 to 0.5 give periods from 2 to 100.
  std::vector<double> periods =
      logTicks(1 / frame.x.high, 1 / frame.x.low, static_cast<int>(width / 12));
  std::reverse(periods.begin(), periods.end());
  for (double period : periods) {
    const float x = frame.xOf(1 / period);
    draw->AddLine(ImVec2(x, frame.p0.y), ImVec2(x, frame.p0.y + 4), kText);
    const std::string label = tickLabel(period);
    const float half = ImGui::CalcTextSize(label.c_str()).x / 2;
    // A label needs 3 pixels of space after the one before it and may pass the right edge by at
    // most 4. The check knows only the last label drawn, so it depends on going from left to
    // right.
    if (x - half > lastRight + 3 && x + half <= frame.p1.x + 4) {
      draw->AddText(ImVec2(x - half, frame.p0.y - labelHeight), kText, label.c_str());
      lastRight = x + half;
    }
  }
  // the power's decades up the left
  float lastTop = 1e9f;
  for (double value : logTicks(frame.y.low, frame.y.high, static_cast<int>(height / 6))) {
    const float y = frame.yOf(value);
    draw->AddLine(ImVec2(frame.p0.x, y), ImVec2(frame.p1.x, y), kGrid);
    const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-9));
    // Larger values lie higher on the screen, so a label is drawn only when its lower edge is
    // above the top of the last one; the huge start value lets the first label through.
    if (std::fabs(mantissa - 1) < 1e-6 && y + labelHeight / 2 < lastTop) {
      char label[16];
      // The label is the exponent alone: a power of 1000 reads 3.
      std::snprintf(label, sizeof(label), "%.0f", std::log10(value));
      draw->AddText(ImVec2(frame.p0.x - 4 - ImGui::CalcTextSize(label).x, y - labelHeight / 2),
                    kText, label);
      lastTop = y - labelHeight / 2;
    }
  }
}

// The drag under way across the plot: where it began, in screen x.
float dragStart = 0;

}  // namespace

void profilePlot(EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  const std::vector<PROFILE_POINT> points =
      profilePlotPoints(shownProfile(session), session.profileFit);
  // front() and back() below need at least one point.
  if (points.empty()) {
    ImGui::TextUnformatted("no bins of power above 0 past radius 0 to plot");
    return;
  }
  POWER_LAW fit;
  std::string fitMessage;
  const bool fitted = sessionFit(session, fit, fitMessage);

  PLOT_FRAME frame;
  // The first and last points are taken as the ends of the axis, which relies on the points being
  // in order of rising radius.
  frame.x = {points.front().radius, points.back().radius};
  double lowest = INFINITY, highest = -INFINITY;
  for (const PROFILE_POINT& point : points) {
    lowest = std::fmin(lowest, point.value);
    highest = std::fmax(highest, point.value);
  }
  if (!(frame.x.high > frame.x.low)) {
    // A single radius would give an axis of no width, so it is widened by a factor of two each
    // way: 0.1 becomes 0.05 to 0.2.
    frame.x = {frame.x.low / 2, frame.x.low * 2};
  }
  // a little room above and below the line, and a decade at least: a flat
  // compensated spectrum reads flat, not as its noise blown up
  const double middle = std::sqrt(lowest * highest);
  // Half the axis's height in decades, around the geometric mean. Values from 1 to 100 have their
  // middle at 10 and a half of 1.04, so the axis runs from about 0.91 to 110. Equal values get
  // 0.5, one decade in all.
  const double half = std::fmax(0.52 * std::log10(highest / lowest), 0.5);
  frame.y = {middle * std::pow(10.0, -half), middle * std::pow(10.0, half)};

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float labelHeight = ImGui::GetTextLineHeight();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 130;
  // The 34 pixels at the left hold the power's labels, and the line of text above holds the
  // periods.
  frame.p0 = ImVec2(origin.x + 34, origin.y + labelHeight);
  frame.p1 = ImVec2(origin.x + width - 8, origin.y + labelHeight + height);
  draw->AddRectFilled(frame.p0, frame.p1, IM_COL32(20, 20, 24, 255));
  drawAxes(draw, frame, labelHeight);
  draw->AddRect(frame.p0, frame.p1, IM_COL32(120, 120, 120, 255));
  const CELL_GEOMETRY& geometry = session.model.cellGeometry();
  draw->AddText(ImVec2(origin.x, origin.y), kText, geometry.sized ? geometry.unit.c_str() : "px");

  // the drag: a press in the plot, the range shaded while it moves, the fit
  // on release; a right click takes the fit away
  ImGui::SetCursorScreenPos(frame.p0);
  // The button draws nothing but gives the plot its press, hold and release states. The IsItem
  // calls below ask about the last item submitted, so no other control may come between them and
  // this one.
  ImGui::InvisibleButton("##profile plot", ImVec2(frame.p1.x - frame.p0.x, height),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const float mouseX = ImGui::GetIO().MousePos.x;
  if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    dragStart = mouseX;
  }
  draw->PushClipRect(frame.p0, frame.p1, true);
  if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    draw->AddRectFilled(ImVec2(std::fmin(dragStart, mouseX), frame.p0.y),
                        ImVec2(std::fmax(dragStart, mouseX), frame.p1.y), kRange);
  }
  // A movement of less than 3 pixels counts as a click and leaves the fit as it is.
  if (ImGui::IsItemDeactivated() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
      std::fabs(mouseX - dragStart) >= 3) {
    // The button stays active when the pointer leaves the plot during a drag, so the ends are
    // brought back to its edges before they become radii.
    const float left = std::fmax(std::fmin(dragStart, mouseX), frame.p0.x);
    const float right = std::fmin(std::fmax(dragStart, mouseX), frame.p1.x);
    // The left end has the smaller radius and so the longer period: ends at radii 0.01 and 0.1 ask
    // for the periods 100 and 10, in that order.
    setFitRange(session, roundedPeriod(1 / frame.radiusAt(left)),
                roundedPeriod(1 / frame.radiusAt(right)));
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && session.profileFit.fitting) {
    clearFit(session);
  }
  if (session.profileFit.fitting) {
    const double r0 = 1 / session.profileFit.longPeriod;
    const double r1 = 1 / session.profileFit.shortPeriod;
    draw->AddRectFilled(ImVec2(frame.xOf(r0), frame.p0.y), ImVec2(frame.xOf(r1), frame.p1.y),
                        kRange);
  }

  // One point per pixel column at most (the mean of the bins that fall in
  // it): the software renderer pays for every small segment of a line.
  std::vector<ImVec2> line;
  line.reserve(static_cast<size_t>(frame.p1.x - frame.p0.x) + 2);
  int column = -1;
  double sum = 0;
  int count = 0;
  // Closes a pixel column: its bins become one point at the column's centre and the sums start
  // again. With no bins gathered, as before the first column, it adds nothing.
  auto flush = [&] {
    if (count > 0) {
      line.emplace_back(static_cast<float>(column) + 0.5f, static_cast<float>(sum / count));
    }
    sum = 0;
    count = 0;
  };
  for (const PROFILE_POINT& point : points) {
    const int x = static_cast<int>(std::floor(frame.xOf(point.radius)));
    if (x != column) {
      flush();
      column = x;
    }
    // Screen heights are summed, not powers, so bins at heights 40 and 44 give a point at 42 and
    // the mean is one of logarithms. Rising radii keep the bins of a column next to each other.
    sum += frame.yOf(point.value);
    count++;
  }
  // The loop closes a column only when the next one begins, so the last one is closed here.
  flush();
  draw->AddPolyline(line.data(), static_cast<int>(line.size()), kLine, 0, 1.0f);
  if (fitted) {
    // a straight line on these axes: its two ends are enough
    const double r0 = std::fmax(1 / session.profileFit.longPeriod, frame.x.low);
    // Both ends are kept within the radii plotted, even when the fitted range reaches further.
    const double r1 = std::fmin(1 / session.profileFit.shortPeriod, frame.x.high);
    draw->AddLine(ImVec2(frame.xOf(r0), frame.yOf(fittedValue(fit, r0, session.profileFit))),
                  ImVec2(frame.xOf(r1), frame.yOf(fittedValue(fit, r1, session.profileFit))), kFit,
                  2.0f);
  }
  const PROFILE_BIN* marked = nullptr;
  int u = 0, v = 0;
  if (pointerFrequency(session, viewer, u, v)) {
    const int w = session.model.xRes();
    const int h = session.model.yRes();
    const double radius = profileRadiusOf(geometry, u, v, w, h);
    // Radius 0 has no place on a logarithmic axis, so it gets no line, though its bin is still
    // looked up below.
    if (radius > 0) {
      const float x = frame.xOf(radius);
      draw->AddLine(ImVec2(x, frame.p0.y), ImVec2(x, frame.p1.y), IM_COL32(255, 60, 60, 255), 1.5f);
    }
    const int wanted = profileBinUnder(geometry, u, v, w, h);
    for (const PROFILE_BIN& bin : session.model.profile()) {
      // Bins are matched by their number, not by their place in the profile; when none matches,
      // the line about the bin is left out.
      if (bin.bin == wanted) {
        marked = &bin;
      }
    }
  }
  draw->PopClipRect();
  // The drawing above did not move the layout on, so the cursor is set by hand to below the plot
  // and its row of radius labels.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, frame.p1.y + labelHeight + 2));
  ImGui::Text("radius %.3g .. %.3g cycles/%s, log10 %s", frame.x.low, frame.x.high,
              profileAxisUnit(geometry).c_str(),
              session.profileFit.compensated ? "power * radius^n" : "power");
  if (session.profileFit.fitting) {
    ImGui::TextWrapped("fit: %s", fitted ? describeFit(fit, session.profileFit.shortPeriod,
                                                       session.profileFit.longPeriod)
                                               .c_str()
                                         : fitMessage.c_str());
  } else {
    ImGui::TextUnformatted("drag across the plot to fit a power law");
  }
  bool compensated = session.profileFit.compensated;
  float exponent = static_cast<float>(session.profileFit.exponent);
  const bool toggled = ImGui::Checkbox("compensated", &compensated);
  ImGui::SameLine();
  ImGui::PushItemWidth(80);
  ImGui::InputFloat("n (power * radius^n)", &exponent, 0, 0, "%.4g");
  // Read right after the field, before another item is submitted; it is true once, when an edit is
  // finished, so half-typed numbers are not applied.
  const bool exponentSet = ImGui::IsItemDeactivatedAfterEdit();
  ImGui::PopItemWidth();
  // A new exponent goes through setCompensation only while the box is ticked. Otherwise it is just
  // stored, and the field shows it again when the box is ticked later.
  if (toggled || (exponentSet && compensated)) {
    setCompensation(session, compensated, exponent);
  } else if (exponentSet) {
    session.profileFit.exponent = exponent;
  }
  if (marked != nullptr) {
    if (marked->hasAnisotropy) {
      ImGui::Text("bin %d: power %.4g, anisotropy %.2f dB", marked->bin, marked->meanPower,
                  marked->anisotropyDb);
    } else {
      ImGui::Text("bin %d: power %.4g, anisotropy -", marked->bin, marked->meanPower);
    }
  }
}

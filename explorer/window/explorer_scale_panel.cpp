/*
 * Draws the space scale's controls and the tick marks of a colour bar. The controls start each
 * frame from the session's scale, and a choice or a finished edit becomes a text that
 * parseSpaceLimits reads into a copy of that scale. setSpaceScale then takes the copy, so limits
 * that don't parse leave the session as it was. The tick marks work apart from this, placed by the
 * last item's rectangle.
 */
#include "explorer_scale_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "imgui.h"

#include "SCALE_COMMANDS.h"

namespace {

// The limits the combo offers, by the text parseSpaceLimits takes; the
// percent and the LOW:HIGH entries take their numbers from the fields.
const char* const kLimits[] = {"own", "minmax", "percent", "zscale", "LOW:HIGH"};

// The numbers returned are indices into kLimits, so the two must change together. ownLimits wins
// over whatever interval.kind holds.
int limitsEntry(const SPACE_SCALE& scale) {
  if (scale.ownLimits) {
    return 0;
  }
  switch (scale.interval.kind) {
    case INTERVAL_KIND::MINMAX:
      return 1;
    case INTERVAL_KIND::PERCENTILE:
      return 2;
    case INTERVAL_KIND::ZSCALE:
      return 3;
    case INTERVAL_KIND::LIMITS:
      return 4;
  }
  return 0;
}

}  // namespace

void scaleControls(EXPLORER_SESSION& session) {
  if (ImGui::BeginCombo("space scale (i)", stretchName(session.scale.stretch))) {
    for (STRETCH_KIND kind : spaceStretches()) {
      if (ImGui::Selectable(stretchName(kind), kind == session.scale.stretch)) {
        SPACE_SCALE scale = session.scale;
        scale.stretch = kind;
        setSpaceScale(session, scale);
      }
    }
    ImGui::EndCombo();
  }
  // the numbers the percent and LOW:HIGH entries take, kept between frames
  static float percent = 99.5f;
  static float low = 0, high = 1;
  const int entry = limitsEntry(session.scale);
  // While an entry is in force its fields follow the session; otherwise they keep their last
  // numbers, which picking the entry applies at once.
  if (entry == 2) {
    percent = static_cast<float>(session.scale.interval.percentile);
  } else if (entry == 4) {
    low = static_cast<float>(session.scale.interval.low);
    high = static_cast<float>(session.scale.interval.high);
  }
  int chosen = entry;
  bool apply = ImGui::Combo("space limits (I)", &chosen, kLimits, 5) && chosen != entry;
  if (chosen == 2) {
    ImGui::InputFloat("percent kept", &percent, 0.5f, 5.0f, "%.4g");
    // A field applies when its edit ends, not at each keystroke.
    apply |= ImGui::IsItemDeactivatedAfterEdit();
  } else if (chosen == 4) {
    ImGui::InputFloat("LOW", &low, 0, 0, "%.6g");
    apply |= ImGui::IsItemDeactivatedAfterEdit();
    ImGui::InputFloat("HIGH", &high, 0, 0, "%.6g");
    apply |= ImGui::IsItemDeactivatedAfterEdit();
  }
  if (!apply) {
    return;
  }
  // the fields' floats as they were typed, not their binary expansions
  char text[96];
  // Rounding to a float's digits turns 99.5f into "99.5%", and 0.1f into "0.1" rather than
  // 0.100000001.
  if (chosen == 2) {
    std::snprintf(text, sizeof(text), "%.6g%%", percent);
  } else if (chosen == 4) {
    std::snprintf(text, sizeof(text), "%.7g:%.7g", low, high);
  } else {
    std::snprintf(text, sizeof(text), "%s", kLimits[chosen]);
  }
  SPACE_SCALE scale = session.scale;
  std::string message;
  if (parseSpaceLimits(text, scale, message)) {
    setSpaceScale(session, scale);
  } else {
    ImGui::SetTooltip("%s", message.c_str());
  }
}

void colourBarTicks(const std::vector<SCALE_TICK>& ticks) {
  if (ticks.empty()) {
    return;
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 strip0 = ImGui::GetItemRectMin();
  const ImVec2 strip1 = ImGui::GetItemRectMax();
  const float width = strip1.x - strip0.x;
  const float lineHeight = ImGui::GetTextLineHeight();
  const ImVec2 labels = ImGui::GetCursorScreenPos();
  float freeFrom = strip0.x - 1e9f;  // where the next label may start
  for (const SCALE_TICK& tick : ticks) {
    const float x = strip0.x + width * static_cast<float>(tick.position);
    draw->AddLine(ImVec2(x, strip1.y - 5), ImVec2(x, strip1.y + 3), IM_COL32(255, 255, 255, 255));
    const std::string label = tickLabel(tick.value);
    const float labelWidth = ImGui::CalcTextSize(label.c_str()).x;
    // Centred on the tick, then kept inside the strip: on a strip from 0 to 300, a 40 wide label
    // for x = 295 moves from 275 to 260.
    const float left = std::min(std::max(x - labelWidth / 2, strip0.x), strip1.x - labelWidth);
    if (left >= freeFrom) {
      draw->AddText(ImVec2(left, labels.y), IM_COL32(220, 220, 220, 255), label.c_str());
      freeFrom = left + labelWidth + 6;
    }
  }
  // Draw list text takes no layout space, so this reserves the labels' row.
  ImGui::Dummy(ImVec2(width, lineHeight));
}

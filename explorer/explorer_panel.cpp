/*
 * Builds the explorer's side panel with ImGui, anew for each frame, from the shared
 * EXPLORER_STATE. Widgets show the state's present values and write a user's choice straight back
 * or pass it to a command such as setSpectrumView or reloadPicture. The controls come before the
 * colour bars, so a newly chosen map is in the bars of the same frame, while the ranges under them
 * are whatever the state holds from the last computed views. It has to run inside an ImGui frame.
 */
#include "explorer_panel.h"

#include <cstdio>

#include "imgui.h"

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_KEYS.h"
#include "SAVED_VIEWS.h"

namespace {

// The map as a strip of colours with the range under it.
void colourBar(const char* label, VIEW view, const EXPLORER_STATE& state, const VIEW_RANGE& range) {
  const COLORMAP map = mapForView(view, state.mapGiven, state.map);
  ImGui::Text("%s: %s (%s)", label, viewInfo(view).name, colormapName(map));
  const RGB8* table = colormapTable(map);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 14;
  for (int i = 0; i < 256; i++) {
    const float x0 = origin.x + width * i / 256.0f;
    // Each strip reaches half a pixel into the next to hide seams at fractional edges: with width
    // 512, strip 10 covers 20 to 22.5.
    const float x1 = origin.x + width * (i + 1) / 256.0f + 0.5f;
    draw->AddRectFilled(ImVec2(x0, origin.y), ImVec2(x1, origin.y + height),
                        IM_COL32(table[i].r, table[i].g, table[i].b, 255));
  }
  // Drawing through the draw list does not move ImGui's cursor; this reserves the bar's space, so
  // that the text lands under it.
  ImGui::Dummy(ImVec2(width, height));
  ImGui::Text("%.4g", range.low);
  ImGui::SameLine(width * 0.5f - 20);
  ImGui::TextUnformatted(range.unit.c_str());
  // Formatted before it is placed, because its measured width sets where it must start to end at
  // the right edge.
  char high[32];
  std::snprintf(high, sizeof(high), "%.4g", range.high);
  ImGui::SameLine(width - ImGui::CalcTextSize(high).x);
  ImGui::TextUnformatted(high);
}

}  // namespace

void buildPanel(EXPLORER_STATE& state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(
      ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(state.windowHeight)));
  ImGui::Begin("Field Explorer", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
  // The name goes through "%s" so that a percent sign in it is not taken as a format.
  ImGui::TextWrapped("%s", state.model.fileName().c_str());
  ImGui::Text("%s, %d x %d", pictureKindName(state.model.kind()), state.model.xRes(),
              state.model.yRes());
  ImGui::Separator();

  int count = 0;
  const VIEW_INFO* views = viewTable(count);
  if (ImGui::BeginCombo("spectrum (f)", viewInfo(state.spectrumView).name)) {
    for (int i = 0; i < count; i++) {
      // The side is tested first, so that no entry is created for a space view.
      if (views[i].spectrumSide &&
          ImGui::Selectable(views[i].name, views[i].view == state.spectrumView)) {
        // Goes through the command instead of assigning spectrumView here.
        setSpectrumView(state, views[i].view);
      }
    }
    ImGui::EndCombo();
  }
  const char* mapLabel = state.mapGiven ? colormapName(state.map) : "each view's own";
  if (ImGui::BeginCombo("colour map (c)", mapLabel)) {
    if (ImGui::Selectable("each view's own", !state.mapGiven)) {
      // state.map keeps its value but is ignored while mapGiven is false, as the label above
      // shows.
      state.mapGiven = false;
      say(state, " Colour map: each view's own");
    }
    for (COLORMAP map :
         {COLORMAP::GREY, COLORMAP::VIRIDIS, COLORMAP::TWILIGHT, COLORMAP::DIVERGING}) {
      if (ImGui::Selectable(colormapName(map), state.mapGiven && state.map == map)) {
        state.mapGiven = true;
        state.map = map;
        say(state, std::string(" Colour map: ") + colormapName(map));
      }
    }
    ImGui::EndCombo();
  }
  colourBar("space", state.spaceView, state, state.spaceRange);
  colourBar("spectrum", state.spectrumView, state, state.spectrumRange);
  ImGui::Separator();

  float radius = static_cast<float>(state.brushRadius);
  // The slider works on a float copy, stored only when it moves, so that showing the panel does
  // not round the radius. The logarithmic scale gives small brushes room: the middle of 0.5 to 200
  // is sqrt(0.5 * 200) = 10.
  if (ImGui::SliderFloat("brush radius ([ ])", &radius, 0.5f, 200.0f, "%.3g",
                         ImGuiSliderFlags_Logarithmic)) {
    state.brushRadius = radius;
  }
  ImGui::SliderFloat("paint value (, .)", &state.paintValue, 0.0f, 1.0f, "%.2f");
  ImGui::Separator();

  ImGui::TextUnformatted("Under the pointer:");
  const std::string readout = pointerReadout(state);
  ImGui::TextWrapped("%s", readout.empty() ? "-" : readout.c_str());
  ImGui::Separator();

  if (ImGui::Button("reload (r)")) {
    reloadPicture(state);
  }
  ImGui::SameLine();
  if (ImGui::Button("save (w)")) {
    saveShownViews(state);
  }
  ImGui::SameLine();
  if (ImGui::Button("quit (q)")) {
    // Only raises a flag; the rest of the panel is still built, so that Begin and End stay paired.
    state.quit = true;
  }
  ImGui::TextUnformatted("Messages:");
  for (const std::string& message : state.messages) {
    ImGui::TextWrapped("%s", message.c_str());
  }
  ImGui::Separator();
  if (ImGui::CollapsingHeader("Keys", ImGuiTreeNodeFlags_DefaultOpen)) {
    int keys = 0;
    const KEY_HELP* table = keyTable(keys);
    for (int i = 0; i < keys; i++) {
      ImGui::TextWrapped("%s  %s", table[i].key, table[i].does);
    }
  }
  // ImGui requires End for each Begin, whatever Begin returned, unlike EndCombo, which is called
  // only when BeginCombo returned true.
  ImGui::End();
}

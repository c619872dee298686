/*
 * Lays out the control panel anew each frame from the session's state, and acts on the controls in
 * the same pass. A control shows a copy of a session or model value, or edits a session field in
 * place, and a change goes back through a command, a field or the model's setters. Because the
 * pass runs from top to bottom, a control further down already sees what one above it changed.
 * Sliders that would flood the message list change the model quietly and report once they are let
 * go.
 */
#include "explorer_panel.h"

#include <algorithm>
#include <cstdio>

#include "imgui.h"

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_KEYS.h"
#include "FILE_SUMMARY.h"
#include "PHYSICAL_READOUT.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_MESSAGES.h"
#include "VIEW_TABLE.h"
#include "STACK_COMMANDS.h"
#include "explorer_profile_plot.h"
#include "explorer_scale_panel.h"
#include "VOLUME_SESSION.h"

namespace {

// The map as a strip of colours with the range under it.
void colourBar(const char* label, VIEW view, const EXPLORER_SESSION& session,
               const VIEW_RANGE& range, const std::vector<SCALE_TICK>& ticks = {}) {
  // The map is chosen by the same call that explorer_display.cpp makes for the pane, so the strip
  // shows the colours the pane is drawn with.
  const COLORMAP map = mapForView(view, session.mapGiven, session.map);
  ImGui::Text("%s: %s (%s)", label, viewInfo(view).name, colormapName(map));
  const RGB8* table = colormapTable(map);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 14;
  // One rectangle for each of the 256 table entries. The extra half pixel overlaps the next one,
  // so that no seams show: at a width of 320, entry 10 runs from 12.5 to 14.25 and entry 11 starts
  // at 13.75.
  for (int i = 0; i < 256; i++) {
    const float x0 = origin.x + width * i / 256.0f;
    const float x1 = origin.x + width * (i + 1) / 256.0f + 0.5f;
    draw->AddRectFilled(ImVec2(x0, origin.y), ImVec2(x1, origin.y + height),
                        IM_COL32(table[i].r, table[i].g, table[i].b, 255));
  }
  // Shapes put on the draw list take no room in the layout; this reserves the strip's area so that
  // the text lands under it.
  ImGui::Dummy(ImVec2(width, height));
  colourBarTicks(ticks);
  ImGui::Text("%.4g", range.low);
  ImGui::SameLine(width * 0.5f - 20);
  ImGui::TextUnformatted(range.unit.c_str());
  char high[32];
  std::snprintf(high, sizeof(high), "%.4g", range.high);
  // The text is measured before it is placed, so that it ends near the right end of the strip
  // however many digits it has.
  ImGui::SameLine(width - ImGui::CalcTextSize(high).x);
  ImGui::TextUnformatted(high);
}

// A red dot, the elapsed time and what is held while recording.
void recordingStatus(EXPLORER_SESSION& session) {
  const RECORDER_STATISTICS stats = session.recorder.statistics();
  // Without a recording there is only the button and the last recording's words; the early return
  // keeps the red dot and the counts for a recording under way.
  if (!stats.recording) {
    if (ImGui::Button("record (m)")) {
      toggleRecording(session);
    }
    if (!session.lastRecording.empty()) {
      ImGui::SameLine();
      ImGui::TextUnformatted(session.lastRecording.c_str());
    }
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float radius = ImGui::GetTextLineHeight() * 0.4f;
  ImGui::GetWindowDrawList()->AddCircleFilled(
      ImVec2(at.x + radius, at.y + ImGui::GetTextLineHeight() * 0.5f), radius,
      IM_COL32(230, 30, 30, 255));
  ImGui::Dummy(ImVec2(2 * radius + 4, ImGui::GetTextLineHeight()));
  ImGui::SameLine();
  // The bytes held are divided by 1048576, so 3145728 bytes read 3.0 MB. When the disk is nearly
  // full and the file has failed too, only the full disk is named.
  ImGui::TextWrapped("REC %.1f s, %lld frames, %.1f MB held, %lld skipped%s", stats.elapsedSeconds,
                     static_cast<long long>(stats.framesHeld), stats.heldBytes / 1048576.0,
                     static_cast<long long>(stats.droppedFrames),
                     stats.full         ? " (disk nearly full: no more frames)"
                     : stats.fileFailed ? " (file could not be written: stop to see why)"
                                        : "");
  if (ImGui::Button("stop recording (m)")) {
    toggleRecording(session);
  }
}

// Ctrl + click lets a slider take typed values: they are kept within the
// slider's range, as the keys and the command line keep them.
const ImGuiSliderFlags kLogClamped = ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp;

void filterControls(EXPLORER_SESSION& session) {
  ImGui::TextUnformatted("Mask and filter");
  // The slider needs a float to work on. The session's radius is written only when the slider
  // reports a change, so merely drawing the panel does not round it.
  float maskRadius = static_cast<float>(session.maskBrush.radius);
  if (ImGui::SliderFloat("mask brush ({ })", &maskRadius, 0.5f, 500.0f, "%.3g", kLogClamped)) {
    session.maskBrush.radius = maskRadius;
  }
  ImGui::Checkbox("soft mask brush (b)", &session.maskBrush.soft);
  ImGui::SameLine();
  if (ImGui::Button("clear (x)")) {
    clearMask(session);
  }
  char file[256];
  // The field edits a fixed buffer, filled again each frame with at most 255 bytes and the closing
  // zero; the session's name is replaced only when the user edits the text.
  std::snprintf(file, sizeof(file), "%s", session.maskFile.c_str());
  if (ImGui::InputText("##mask file", file, sizeof(file))) {
    session.maskFile = file;
  }
  ImGui::SameLine();
  if (ImGui::Button("load mask (l)")) {
    loadMask(session);
  }
  // The controls below all edit this one copy, and the model gets it once at the end. Picking a
  // kind or shape therefore brings up the matching sliders in the same frame.
  FREQUENCY_FILTER filter = session.model.filter();
  bool changed = false;
  bool settled = false;  // a combo picked or a slider let go: the console hears of it
  // The index into these names is cast to and from FILTER_KIND, so their order has to follow the
  // enum's values; a kind added there needs its name here and a higher count in the Combo call.
  const char* kinds[] = {"none", "low pass", "high pass", "band pass"};
  int kind = static_cast<int>(filter.kind);
  if (ImGui::Combo("filter (p)", &kind, kinds, 4)) {
    filter.kind = static_cast<FILTER_KIND>(kind);
    changed = settled = true;
  }
  // As with the kinds, the order has to follow FILTER_SHAPE's values.
  const char* shapes[] = {"ideal", "gaussian", "butterworth"};
  int shape = static_cast<int>(filter.shape);
  if (ImGui::Combo("shape (t)", &shape, shapes, 3)) {
    filter.shape = static_cast<FILTER_SHAPE>(shape);
    changed = settled = true;
  }
  if (filter.shape == FILTER_SHAPE::BUTTERWORTH) {
    changed |=
        ImGui::SliderInt("order (o)", &filter.order, 1, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
    // This asks about the item submitted last, so it has to stay right after its slider, before
    // any other control.
    settled |= ImGui::IsItemDeactivatedAfterEdit();
  }
  // Periods reach up to four times the longer side: a field of 512 x 256 cells allows 2048 pixels.
  const float longest =
      4.0f * static_cast<float>(std::max(session.model.xRes(), session.model.yRes()));
  if (filter.kind == FILTER_KIND::BAND) {
    float shortPeriod = static_cast<float>(filter.bandShort);
    float longPeriod = static_cast<float>(filter.bandLong);
    // P1 has to stay below P2. A value that would reach or pass it is dropped, not clamped: with
    // P2 at 32, dragging P1 to 40 leaves the filter as it was, and the next frame shows the old P1
    // again. The slider call stands first in the condition so that it is drawn whatever the
    // comparison says.
    if (ImGui::SliderFloat("P1 pixels (- =)", &shortPeriod, 1.0f, longest, "%.3g", kLogClamped) &&
        shortPeriod < filter.bandLong) {
      filter.bandShort = shortPeriod;
      changed = true;
    }
    settled |= ImGui::IsItemDeactivatedAfterEdit();
    // The same rule from the other side: P2 is taken only while it is above P1, including a P1
    // changed just above in this frame.
    if (ImGui::SliderFloat("P2 pixels (_ +)", &longPeriod, 1.0f, longest, "%.3g", kLogClamped) &&
        longPeriod > filter.bandShort) {
      filter.bandLong = longPeriod;
      changed = true;
    }
    settled |= ImGui::IsItemDeactivatedAfterEdit();
  } else if (filter.kind != FILTER_KIND::NONE) {
    float period = static_cast<float>(filter.period);
    if (ImGui::SliderFloat("period pixels (- =)", &period, 1.0f, longest, "%.3g", kLogClamped)) {
      filter.period = period;
      changed = true;
    }
    settled |= ImGui::IsItemDeactivatedAfterEdit();
  }
  if (changed) {
    // a slider sends a change every frame it moves: the model follows
    // quietly and the console hears of it once the slider is let go
    session.model.setFilter(filter);
  }
  if (settled) {
    // The words come from the model's filter, after setFilter, so the message tells what the model
    // holds and not what the controls asked for.
    say(session, " Filter: " + describeFilter(session.model.filter()));
  }
  ImGui::TextWrapped("%s", describeFilter(session.model.filter()).c_str());
}

void analysisControls(EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  ANALYSIS analysis = session.model.analysis();
  const char* names[] = {"none", "hann", "blackman", "tukey", "kaiser", "periodic-smooth"};
  int at = 0;
  if (analysis.kind == ANALYSIS_KIND::WINDOW) {
    // Entry 0 is no analysis, 1 to 4 are the windows in the order of WINDOW_KIND's values, and 5
    // is the periodic-smooth one. A window kind of value 2 thus selects entry 3, "tukey". The
    // names, these offsets and the tests on `at` below have to change together.
    at = 1 + static_cast<int>(analysis.window.kind);
  } else if (analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH) {
    at = 5;
  }
  if (ImGui::Combo("analysis (a)", &at, names, 6)) {
    if (at == 0) {
      analysis = ANALYSIS::none();
    } else if (at == 5) {
      analysis = ANALYSIS::periodicSmooth();
    } else {
      DATA_WINDOW window;
      std::string message;
      // The entry's own text is parsed as the window's name, so entries 1 to 4 have to be spelled
      // the way parseDataWindow reads them.
      parseDataWindow(names[at], window, message);
      analysis = ANALYSIS::windowed(window);
    }
    setAnalysis(session, analysis);
  }
  // Only these two windows get a parameter slider. The test reads the local copy, so a window just
  // picked in the combo has its slider in the same frame.
  if (analysis.kind == ANALYSIS_KIND::WINDOW &&
      (analysis.window.kind == WINDOW_KIND::TUKEY || analysis.window.kind == WINDOW_KIND::KAISER)) {
    const bool tukey = analysis.window.kind == WINDOW_KIND::TUKEY;
    float parameter = static_cast<float>(analysis.window.parameter);
    if (ImGui::SliderFloat(tukey ? "A" : "B", &parameter, 0.0f, tukey ? 1.0f : 100.0f, "%.3g",
                           ImGuiSliderFlags_AlwaysClamp)) {
      analysis.window.parameter = parameter;
      // While the slider moves, the model is set directly; the message waits until the slider is
      // let go, as with the filter.
      session.model.setAnalysis(analysis);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      say(session, " Analysis: " + session.model.analysis().name());
    }
  }
  ImGui::TextUnformatted(session.volume ? "Shell profile (3-D)" : "Radial power profile");
  profilePlot(session, viewer);
}

// The frame shown, the time slider, play and pause, the frame rate.
void frameControls(EXPLORER_SESSION& session) {
  // buildPanel calls this only when the session has a stack.
  const int frames = frameCount(session);
  ImGui::Text("frame %d of %d", session.model.frame(), frames);
  int frame = session.model.frame();
  // Frames count from 0, so a stack of 10 gives a slider from 0 to 9. The second test keeps a drag
  // that stays on the frame shown from asking for it again.
  if (ImGui::SliderInt("time (< >)", &frame, 0, frames - 1, "%d", ImGuiSliderFlags_AlwaysClamp) &&
      frame != session.model.frame()) {
    showFrame(session, frame, true);
  }
  if (ImGui::Button(session.playing ? "pause (space)" : "play (space)")) {
    togglePlayback(session);
  }
  ImGui::SameLine();
  if (ImGui::Button("<")) {
    stepFrame(session, -1);
  }
  ImGui::SameLine();
  if (ImGui::Button(">")) {
    stepFrame(session, 1);
  }
  float fps = static_cast<float>(session.framesPerSecond);
  if (ImGui::SliderFloat("frames a second", &fps, static_cast<float>(kLowestFramesPerSecond),
                         static_cast<float>(kHighestFramesPerSecond), "%.3g", kLogClamped)) {
    setFramesPerSecond(session, fps);
  }
}

}  // namespace

void buildPanel(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer) {
  // Position and size are set before Begin on every frame, so the panel keeps to the left edge and
  // follows the window's height.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(
      ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(viewer.windowHeight)));
  // ImGui wants an End for each Begin, whatever Begin returns, so this function has no early
  // return; the item width pushed below is likewise popped before End.
  ImGui::Begin("Field Explorer", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
  // room for the labels beside the controls
  ImGui::PushItemWidth(ImGui::GetWindowWidth() * 0.45f);
  recordingStatus(session);
  ImGui::TextWrapped("%s", session.model.fileName().c_str());
  if (session.volume) {  // the model holds the montage of its slices
    ImGui::TextWrapped("%s", volumePanelWords(*session.volume).c_str());
  } else {
    ImGui::Text("%s, %d x %d", session.model.fileInfo().format.c_str(), session.model.xRes(),
                session.model.yRes());
  }
  const std::string how = describeHow(session.model.fileInfo());
  if (!how.empty()) {
    ImGui::TextWrapped("%s", how.c_str());
  }
  const std::string cells = describeCellSize(session.model.cellGeometry());
  if (!cells.empty()) {
    ImGui::TextWrapped("%s", cells.c_str());
  }
  const std::string missing =
      describeMissing(session.model.missingCells(), session.model.missingFill());
  // A volume skips the swatch and its line even when cells are missing.
  if (!missing.empty() && !session.volume) {
    // the swatch: missing cells are drawn in this colour in every pane
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float side = ImGui::GetTextLineHeight();
    ImGui::GetWindowDrawList()->AddRectFilled(
        at, ImVec2(at.x + side, at.y + side),
        IM_COL32(kMissingColour.r, kMissingColour.g, kMissingColour.b, 255));
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    ImGui::TextWrapped("%s", missing.c_str());
  }
  if (session.live.active()) {
    ImGui::TextWrapped("%s", session.live.status().c_str());
  }
  if (session.stack) {
    frameControls(session);
  }
  ImGui::Separator();

  int count = 0;
  const VIEW_INFO* views = viewTable(count);
  // BeginCombo is true only while the list is open, and EndCombo belongs to that case alone.
  if (ImGui::BeginCombo("space (s)", viewInfo(session.spaceView).name)) {
    for (int i = 0; i < count; i++) {
      // Both view combos walk the same table and spectrumSide decides which list a view is in. The
      // && keeps Selectable from being called, and so from drawing a line, for views of the other
      // side.
      if (!views[i].spectrumSide &&
          ImGui::Selectable(views[i].name, views[i].view == session.spaceView)) {
        setSpaceView(session, views[i].view);
      }
    }
    ImGui::EndCombo();
  }
  if (ImGui::BeginCombo("spectrum (f)", viewInfo(session.spectrumView).name)) {
    for (int i = 0; i < count; i++) {
      // The spectrogram is offered only when the session has a stack.
      if (views[i].spectrumSide && (views[i].view != VIEW::SPECTROGRAM || session.stack) &&
          ImGui::Selectable(views[i].name, views[i].view == session.spectrumView)) {
        setSpectrumView(session, views[i].view);
      }
    }
    ImGui::EndCombo();
  }
  const char* mapLabel = session.mapGiven ? colormapName(session.map) : "each view's own";
  if (ImGui::BeginCombo("colour map (c)", mapLabel)) {
    if (ImGui::Selectable("each view's own", !session.mapGiven)) {
      // session.map keeps its value here; mapGiven alone says whether it overrides the views' own
      // maps.
      session.mapGiven = false;
      say(session, " Colour map: each view's own");
    }
    for (COLORMAP map :
         {COLORMAP::GREY, COLORMAP::VIRIDIS, COLORMAP::TWILIGHT, COLORMAP::DIVERGING}) {
      if (ImGui::Selectable(colormapName(map), session.mapGiven && session.map == map)) {
        session.mapGiven = true;
        session.map = map;
        say(session, std::string(" Colour map: ") + colormapName(map));
      }
    }
    ImGui::EndCombo();
  }
  scaleControls(session);
  // Pane 0 shows the space view and pane 1 the spectrum view; only the space bar is given ticks.
  colourBar("space", session.spaceView, session, session.panes[0].range(),
            session.panes[0].ticks());
  colourBar("spectrum", session.spectrumView, session, session.panes[1].range());
  ImGui::Separator();

  float radius = static_cast<float>(session.brushRadius);
  if (ImGui::SliderFloat("brush radius ([ ])", &radius, 0.5f, 200.0f, "%.3g", kLogClamped)) {
    session.brushRadius = radius;
  }
  // This slider edits the session's value in place, with no copy and no message, and the flag
  // keeps typed values within 0 to 1.
  ImGui::SliderFloat("paint value (, .)", &session.paintValue, 0.0f, 1.0f, "%.2f",
                     ImGuiSliderFlags_AlwaysClamp);
  ImGui::Separator();

  filterControls(session);
  ImGui::Separator();
  analysisControls(session, viewer);
  ImGui::Separator();

  ImGui::TextUnformatted("Under the pointer:");
  const std::string readout = pointerReadout(session, viewer);
  // An empty readout shows as a dash, so the line keeps its place when there is nothing to read.
  ImGui::TextWrapped("%s", readout.empty() ? "-" : readout.c_str());
  ImGui::Separator();

  if (ImGui::Button("reload (r)")) {
    reloadPicture(session);
  }
  ImGui::SameLine();
  if (ImGui::Button("save (w)")) {
    saveShownViews(session);
  }
  ImGui::SameLine();
  if (ImGui::Button("quit (q)")) {
    quit(session);
  }
  ImGui::TextUnformatted("Messages:");
  // The text goes through "%s", here as elsewhere in the panel, so that a percent sign in a
  // message or file name is not taken as a format.
  for (const std::string& message : session.messages) {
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
  ImGui::PopItemWidth();
  ImGui::End();
}

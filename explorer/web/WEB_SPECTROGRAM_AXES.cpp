/*
 * Converts the axis ticks computed from the session's model into JSON, or gives null when the
 * spectrum pane shows another view.
 */
#include "WEB_SPECTROGRAM_AXES.h"

#include "SPECTROGRAM_AXES.h"

namespace {

// Ticks enough for a wide pane: the page leaves out the labels that crowd.
const int kAcrossRoom = 10;
const int kUpRoom = 8;

nlohmann::json ticks(const std::vector<AXIS_TICK>& axis) {
  // Starting from an array makes an axis without ticks go out as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (const AXIS_TICK& tick : axis) {
    out.push_back({tick.at, tick.label});
  }
  return out;
}

}  // namespace

nlohmann::json spectrogramAxesState(const EXPLORER_SESSION& session) {
  // Tested first, so the model is not asked for a spectrogram under another view.
  if (session.spectrumView != VIEW::SPECTROGRAM) {
    return nullptr;
  }
  const SPECTROGRAM_AXES axes =
      spectrogramAxes(session.model.spectrogram(), session.model.xRes(), session.model.yRes(),
                      session.model.fileInfo().frameAxis, kAcrossRoom, kUpRoom);
  return {{"across", ticks(axes.across)},
          {"up", ticks(axes.up)},
          {"acrossTitle", axes.acrossTitle},
          {"upTitle", axes.upTitle}};
}

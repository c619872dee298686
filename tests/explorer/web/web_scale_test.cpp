// The space scale from a page: `scale` and `limits` set what --scale and
// --limits would, bad values change nothing, the session's fragment carries
// a scale (its percent sign escaped) to another session, and the state
// gives the space pane's colour bar marks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "EXPLORER_SESSION.h"
#include "SESSION_VIEWS.h"
#include "WEB_SETTINGS.h"
#include "WEB_STATE.h"
#include "fft_reference.h"

namespace {

void adoptRaw(EXPLORER_SESSION& session) {
  LOADED_FIELD field;
  field.cells = lopsidedField(13, 8, 2);
  field.cells(9, 1) = 40;  // a spike
  field.info.picture = false;
  session.model.adopt(std::move(field), "raw");
}

TEST(WebScale, ScaleAndLimitsSetWhatTheOptionsWouldAndTheFragmentCarriesThem) {
  EXPLORER_SESSION session;
  adoptRaw(session);
  std::string message;
  const long said = session.messagesSaid;
  ASSERT_TRUE(applySettings(session, {{"scale", "asinh"}, {"limits", "99.5%"}}, message))
      << message;
  EXPECT_EQ(session.scale.stretch, STRETCH_KIND::ASINH);
  EXPECT_FALSE(session.scale.ownLimits);
  EXPECT_EQ(session.scale.interval.kind, INTERVAL_KIND::PERCENTILE);
  EXPECT_EQ(session.scale.interval.percentile, 99.5);
  EXPECT_EQ(session.messagesSaid, said + 1);
  EXPECT_EQ(session.messages.back(), " Space scale: asinh, limits 99.5%");
  const std::string fragment = sessionFragment(session);
  EXPECT_NE(fragment.find("&scale=asinh&limits=99.5%25"), std::string::npos) << fragment;
  // another session, scaled otherwise, brought to the same scale
  EXPLORER_SESSION other;
  adoptRaw(other);
  ASSERT_TRUE(applySettings(other, {{"scale", "log"}, {"limits", "-1:3"}}, message));
  SETTINGS read;
  ASSERT_TRUE(fragmentSettings("#" + fragment + "&zoom=2", read, message)) << message;
  ASSERT_TRUE(applySettings(other, read, message)) << message;
  EXPECT_TRUE(other.scale == session.scale);
  EXPECT_EQ(sessionFragment(other), fragment);
  // again: nothing changes, nothing is said
  const long before = other.messagesSaid;
  ASSERT_TRUE(applySettings(other, read, message));
  EXPECT_EQ(other.messagesSaid, before);
}

TEST(WebScale, AFragmentOfAnUnscaledSessionUnscalesAnother) {
  EXPLORER_SESSION plain, scaled;
  adoptRaw(plain);
  adoptRaw(scaled);
  std::string message;
  ASSERT_TRUE(applySettings(scaled, {{"scale", "histeq"}, {"limits", "zscale"}}, message));
  const std::string fragment = sessionFragment(plain);
  EXPECT_EQ(fragment.find("scale"), std::string::npos) << fragment;
  SETTINGS read;
  ASSERT_TRUE(fragmentSettings(fragment, read, message)) << message;
  defaultScaleUnlessGiven(read);
  ASSERT_TRUE(applySettings(scaled, read, message)) << message;
  EXPECT_TRUE(scaled.scale.isDefault());
  EXPECT_EQ(sessionFragment(scaled), fragment);
  // a fragment of a few names, not the session's whole state, leaves the scale
  ASSERT_TRUE(applySettings(scaled, {{"scale", "sqrt"}}, message));
  SETTINGS some = {{"lowpass", "8"}};
  defaultScaleUnlessGiven(some);
  EXPECT_EQ(some, (SETTINGS{{"lowpass", "8"}}));
  SETTINGS given = {{"space", "filtered"}, {"limits", "90%"}};
  defaultScaleUnlessGiven(given);
  EXPECT_EQ(given, (SETTINGS{{"space", "filtered"}, {"limits", "90%"}, {"scale", "linear"}}));
}

TEST(WebScale, BadScalesAndLimitsChangeNothing) {
  const SETTINGS cases[] = {
      {{"scale", "cube"}},
      {{"limits", "120%"}},
      {{"limits", "5:5"}},
      {{"limits", "abc"}},
      {{"scale", "log"}, {"limits", "3:1"}},  // the good one not applied either
  };
  for (const SETTINGS& bad : cases) {
    EXPLORER_SESSION session;
    adoptRaw(session);
    const std::string before = sessionFragment(session);
    std::string message;
    EXPECT_FALSE(applySettings(session, bad, message)) << bad.back().second;
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(session.scale.isDefault()) << bad.back().second;
    EXPECT_EQ(sessionFragment(session), before);
  }
}

TEST(WebScale, TheStateGivesTheScaledSpacePanesMarksAndItsLimits) {
  EXPLORER_SESSION session;
  adoptRaw(session);
  updatePaneViews(session);
  using JSON = nlohmann::json;
  JSON state = JSON::parse(stateBody(session));
  EXPECT_TRUE(state["panes"][0]["ticks"].empty());  // no scale: no marks
  std::string message;
  ASSERT_TRUE(applySettings(session, {{"scale", "log"}, {"limits", "0:20"}}, message));
  updatePaneViews(session);
  state = JSON::parse(stateBody(session));
  const JSON& space = state["panes"][0];
  EXPECT_EQ(space["range"]["low"], 0);
  EXPECT_EQ(space["range"]["high"], 20);
  const JSON& ticks = space["ticks"];
  ASSERT_EQ(ticks.size(), 5u) << ticks.dump();
  for (size_t i = 0; i < ticks.size(); i++) {
    const double value = 5.0 * static_cast<double>(i);
    EXPECT_EQ(ticks[i][0].get<double>(), value);
    EXPECT_NEAR(ticks[i][1].get<double>(), std::log(1000 * value / 20 + 1) / std::log(1001.0),
                1e-9);
  }
  EXPECT_EQ(ticks[1][2], "5");
  EXPECT_TRUE(state["panes"][1]["ticks"].empty());  // the spectrum keeps its own scale
}

}  // namespace

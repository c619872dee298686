// What a page may set by name: each name changing what the command line's
// option would, a must-fail table of names and values that change nothing
// (the whole `set` refused when one is bad), the fragment read with the
// page's own names passed over, and the session's fragment bringing another
// session to the same state. And the profile's fit and compensation: fit and
// compensate set what --fit and --compensate would, the state's "fit"
// object against a least squares line worked out here on the session's own
// bins, and their bad values in the must-fail table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EXPLORER_SESSION.h"
#include "WEB_FIT.h"
#include "WEB_SETTINGS.h"
#include "fft_reference.h"

namespace {

// A single 12 by 7 picture with unequal sides, the same cells at each call, so two sessions that
// adopt it differ only in what is set on them afterwards. The rows of the must-fail table that ask
// for frame 1, playing or a spectrogram count on there being just one picture.
void adoptLopsided(EXPLORER_SESSION& session) {
  LOADED_FIELD picture;
  picture.cells = lopsidedField(12, 7, 3);
  picture.info.picture = true;
  session.model.adopt(std::move(picture), "lopsided");
}

TEST(WebSettings, EachNameSetsWhatItsOptionWould) {
  EXPLORER_SESSION session;
  adoptLopsided(session);
  std::string message;
  // One call with at most one filter name, and a window without periodic-smooth. The table of
  // refusals below shows that two filter names, or a window together with periodic-smooth=on,
  // would have the whole call refused.
  ASSERT_TRUE(applySettings(session,
                            {{"space", "filtered"},
                             {"spectrum", "phase"},
                             {"colormap", "twilight"},
                             {"bandpass", "3:9.5"},
                             {"shape", "butterworth:4"},
                             {"window", "tukey:0.3"},
                             {"brush", "7.5"},
                             {"paint", "0.25"},
                             {"fps", "24"}},
                            message))
      << message;
  EXPECT_EQ(session.spaceView, VIEW::FILTERED);
  EXPECT_EQ(session.spectrumView, VIEW::PHASE);
  EXPECT_TRUE(session.mapGiven);
  EXPECT_EQ(session.map, COLORMAP::TWILIGHT);
  const FREQUENCY_FILTER& filter = session.model.filter();
  EXPECT_EQ(filter.kind, FILTER_KIND::BAND);
  // The band's short period is given first, so 3:9.5 gives 3 and 9.5. The reverse order, as in
  // 8:4, is refused, unlike fit, which takes its two periods either way round.
  EXPECT_EQ(filter.bandShort, 3);
  EXPECT_EQ(filter.bandLong, 9.5);
  EXPECT_EQ(filter.shape, FILTER_SHAPE::BUTTERWORTH);
  EXPECT_EQ(filter.order, 4);
  EXPECT_EQ(session.model.analysis().kind, ANALYSIS_KIND::WINDOW);
  EXPECT_EQ(session.model.analysis().window.kind, WINDOW_KIND::TUKEY);
  // 0.3 has no exact binary form, hence the comparison within a few units in the last place.
  // Values such as 9.5, 7.5 and 0.25 are exact and are compared for equality.
  EXPECT_DOUBLE_EQ(session.model.analysis().window.parameter, 0.3);
  EXPECT_EQ(session.brushRadius, 7.5);
  EXPECT_EQ(session.paintValue, 0.25f);
  EXPECT_EQ(session.framesPerSecond, 24);

  const long said = session.messagesSaid;
  // An empty value is accepted for nofilter, though not for paint or fit. window=none may stand
  // beside periodic-smooth=on, since only a real window conflicts with it.
  ASSERT_TRUE(applySettings(
      session,
      {{"colormap", "own"}, {"nofilter", ""}, {"periodic-smooth", "on"}, {"window", "none"}},
      message))
      << message;
  EXPECT_FALSE(session.mapGiven);
  EXPECT_EQ(session.model.filter().kind, FILTER_KIND::NONE);
  EXPECT_EQ(session.model.filter().shape, FILTER_SHAPE::BUTTERWORTH);  // kept for the next one
  EXPECT_EQ(session.model.analysis().kind, ANALYSIS_KIND::PERIODIC_SMOOTH);
  // Four names but three messages: window and periodic-smooth both bear on the one analysis, which
  // has a single kind and goes straight from the Tukey window to PERIODIC_SMOOTH.
  EXPECT_EQ(session.messagesSaid, said + 3);  // each command said what it did
  // Turning periodic-smooth off leaves no analysis at all; the Tukey window set earlier does not
  // come back.
  ASSERT_TRUE(applySettings(session, {{"periodic-smooth", "off"}, {"lowpass", "6"}}, message));
  EXPECT_EQ(session.model.analysis().kind, ANALYSIS_KIND::NONE);
  EXPECT_EQ(session.model.filter().kind, FILTER_KIND::LOW);
  EXPECT_EQ(session.model.filter().period, 6);
  // what is as it was says nothing
  const long before = session.messagesSaid;
  ASSERT_TRUE(applySettings(session, {{"space", "filtered"}, {"lowpass", "6"}}, message));
  EXPECT_EQ(session.messagesSaid, before);
}

TEST(WebSettings, MustFailAndChangeNothing) {
  // messageHolds is a part of the message, not the whole of it, so the wording around it may
  // change. Each row needs at least one setting, because the failure texts below read settings[0].
  struct CASE {
    SETTINGS settings;
    const char* messageHolds;
  };
  // Settings are an ordered list of pairs, not a map, so a name can stand twice in a row of this
  // table and the refusal of a repeated fit can be tested. In the rows that mix good and bad names
  // the good ones come first, which catches an implementation that applies each setting as it
  // reads it.
  const CASE cases[] = {
      {{{"zoom", "2"}}, "unknown name"},
      {{{"mask-file", "/etc/passwd"}}, "not accepted"},
      {{{"space", "magnitude"}}, "unknown view"},  // a spectrum view in the space pane
      {{{"spectrum", "picture"}}, "unknown view"},
      {{{"space", "Picture"}}, "unknown view"},
      {{{"spectrum", "spectrogram"}}, "single picture"},
      {{{"colormap", "jet"}}, "unknown colour map"},
      {{{"lowpass", "0"}}, "lowpass"},
      {{{"lowpass", "-3"}}, "lowpass"},
      {{{"highpass", "eight"}}, "highpass"},
      {{{"highpass", "nan"}}, "highpass"},
      {{{"bandpass", "8:4"}}, "bandpass"},
      {{{"bandpass", "8"}}, "bandpass"},
      {{{"lowpass", "8"}, {"highpass", "4"}}, "only one of"},
      {{{"lowpass", "8"}, {"nofilter", "on"}}, "only one of"},
      {{{"shape", "butterworth:99"}}, "99"},
      {{{"shape", "square"}}, "square"},
      {{{"window", "tukey:2"}}, "tukey"},
      {{{"window", "hamming"}}, "hamming"},
      {{{"periodic-smooth", "yes"}}, "on or off"},
      {{{"periodic-smooth", "on"}, {"window", "hann"}}, "cannot both"},
      {{{"brush", "0.1"}}, "brush"},
      {{{"brush", "1e999"}}, "brush"},
      {{{"paint", "1.5"}}, "paint"},
      {{{"paint", ""}}, "paint"},
      {{{"fps", "0"}}, "fps"},
      {{{"fps", "5000"}}, "fps"},
      {{{"playing", "on"}}, "single picture"},
      {{{"playing", "maybe"}}, "on or off"},
      {{{"frame", "1"}}, "frame"},
      {{{"frame", "0.5"}}, "frame"},
      {{{"frame", "-1"}}, "frame"},
      {{{"fit", "4"}}, "fit takes A:B"},
      {{{"fit", "a:b"}}, "not 'a:b'"},
      {{{"fit", "0:3"}}, "fit takes A:B"},
      {{{"fit", "-2:3"}}, "fit takes A:B"},
      {{{"fit", ""}}, "fit takes A:B"},
      {{{"compensate", "x"}}, "compensate takes a number N or off"},
      {{{"compensate", "inf"}}, "compensate takes"},
      {{{"compensate", "on"}}, "compensate takes"},
      {{{"fit", "2:8"}, {"fit", "3:9"}}, "fit given twice"},
      // one bad name among good ones: none applied
      {{{"space", "difference"}, {"colormap", "viridis"}, {"lowpass", "x"}}, "lowpass"},
      {{{"space", "filtered"}, {"fit", "3:x"}}, "fit takes"},
      {{{"fit", "2:8"}, {"compensate", "1"}, {"colormap", "nonesuch"}}, "unknown colour map"},
  };
  for (const CASE& c : cases) {
    // A new session for each row, so that a setting wrongly applied by one row cannot hide or
    // cause a failure in the next.
    EXPLORER_SESSION session;
    adoptLopsided(session);
    const std::string before = sessionFragment(session);
    const long said = session.messagesSaid;
    std::string message;
    EXPECT_FALSE(applySettings(session, c.settings, message)) << c.settings[0].first;
    EXPECT_NE(message.find(c.messageHolds), std::string::npos)
        << c.settings[0].first << "=" << c.settings[0].second << ": " << message;
    EXPECT_EQ(sessionFragment(session), before) << c.settings[0].first;
    EXPECT_EQ(session.messagesSaid, said);
    // The fragment of a session in its default state names neither the brush nor the fit, so
    // comparing fragments might not show a change to them. They are checked directly here, 2 being
    // the radius a new session starts with.
    EXPECT_EQ(session.brushRadius, 2);
    EXPECT_FALSE(session.profileFit.fitting) << c.settings[0].first;
    EXPECT_FALSE(session.profileFit.compensated) << c.settings[0].first;
  }
}

TEST(WebSettings, TheFragmentsSessionPartIsReadAndThePagesOwnPassedOver) {
  SETTINGS settings;
  std::string message;
  ASSERT_TRUE(
      fragmentSettings("#space=filtered&zoom=2.5&x=10&bandpass=4%3A16&panel=hidden&"
                       "nofilter&&window=kaiser%3A8",
                       settings, message))
      << message;
  // The leading # is dropped, %3A becomes a colon, the empty piece between two ampersands is
  // skipped, and a name without an equals sign gets an empty value. The pairs keep the order they
  // had in the fragment.
  EXPECT_EQ(
      settings,
      (SETTINGS{
          {"space", "filtered"}, {"bandpass", "4:16"}, {"nofilter", ""}, {"window", "kaiser:8"}}));
  // The same variable still holds the four pairs read above, so this also shows that reading
  // replaces the old contents and does not add to them.
  ASSERT_TRUE(fragmentSettings("", settings, message));
  EXPECT_TRUE(settings.empty());
  EXPECT_FALSE(fragmentSettings("space=filtered&space=picture", settings, message));
  EXPECT_NE(message.find("twice"), std::string::npos) << message;
  // A percent sign must be followed by two hexadecimal digits: zz are not such digits, and in the
  // next fragment the sign ends the text. This is why a fragment has to write a real percent sign
  // as %25.
  EXPECT_FALSE(fragmentSettings("space=%zz", settings, message));
  EXPECT_FALSE(fragmentSettings("lowpass=8%", settings, message));
  // the page's own names may be twice or badly made: they are not the session's
  EXPECT_TRUE(fragmentSettings("zoom=1&zoom=2", settings, message));
}

TEST(WebSettings, TheSessionsFragmentBringsAnotherSessionToItsState) {
  // The empty state matters as much as the full ones: its fragment must spell out the defaults,
  // such as window=none and nofilter=on, or the second session would keep its own window and
  // filter. 19.53125 has seven significant digits, so a writer that kept six would round it and
  // the filters would no longer compare equal.
  const SETTINGS states[] = {
      {},
      {{"space", "difference"},
       {"spectrum", "imaginary"},
       {"colormap", "diverging"},
       {"lowpass", "6.4"},
       {"shape", "ideal"},
       {"window", "kaiser:7"}},
      {{"highpass", "19.53125"}, {"shape", "butterworth:3"}, {"periodic-smooth", "on"}},
      {{"bandpass", "3.2:12.5"}, {"window", "blackman"}, {"colormap", "grey"}},
  };
  for (const SETTINGS& state : states) {
    EXPLORER_SESSION first, second;
    adoptLopsided(first);
    adoptLopsided(second);
    // the second starts elsewhere: the fragment must undo that too
    std::string message;
    ASSERT_TRUE(applySettings(
        second,
        {{"space", "smooth"}, {"lowpass", "3"}, {"window", "hann"}, {"colormap", "viridis"}},
        message));
    ASSERT_TRUE(applySettings(first, state, message)) << message;
    const std::string fragment = sessionFragment(first);
    SETTINGS read;
    ASSERT_TRUE(fragmentSettings(fragment, read, message)) << fragment << ": " << message;
    ASSERT_TRUE(applySettings(second, read, message)) << fragment << ": " << message;
    EXPECT_EQ(sessionFragment(second), fragment);
    // Equal fragments alone could hide a value that the fragment leaves out or rounds, so the
    // settings behind the text are compared as well.
    EXPECT_EQ(second.spaceView, first.spaceView) << fragment;
    EXPECT_EQ(second.model.filter(), first.model.filter()) << fragment;
    EXPECT_EQ(second.model.analysis(), first.model.analysis()) << fragment;
    EXPECT_EQ(second.mapGiven, first.mapGiven) << fragment;
    // applied again, it changes nothing and says nothing
    const long said = second.messagesSaid;
    ASSERT_TRUE(applySettings(second, read, message));
    EXPECT_EQ(second.messagesSaid, said) << fragment;
  }
  EXPLORER_SESSION session;
  adoptLopsided(session);
  EXPECT_EQ(sessionFragment(session),
            "space=picture&spectrum=magnitude&colormap=own&nofilter=on&"
            "window=none&periodic-smooth=off");
}

// Slope of log10 power on log10 radius over the bins of periods [a, b].
double leastSquaresSlope(const EXPLORER_SESSION& session, double a, double b, int& n) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  // The count goes back to the caller, which must check it: with no bins, or with all at one
  // radius, the division at the end is zero by zero and gives NaN.
  n = 0;
  for (const PROFILE_BIN& bin : session.model.profile()) {
    // Bin 0 has an infinite period and no place on a logarithmic axis, and a mean power of zero
    // has no logarithm. Both ends of the period range are included.
    if (bin.bin > 0 && bin.period >= a && bin.period <= b && bin.meanPower > 0) {
      const double x = std::log10(bin.radius), y = std::log10(bin.meanPower);
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
      n++;
    }
  }
  // The usual closed form of the least squares slope. For the points (0, 0), (1, -2) and (2, -4),
  // n is 3, sx 3, sy -6, sxx 5 and sxy -10, which gives (-30 + 18) / (15 - 9) = -2.
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(WebFit, FitAndCompensateSetWhatTheirOptionsWould) {
  EXPLORER_SESSION session;
  adoptLopsided(session);
  std::string message;
  // The fit's periods are given longest first on purpose: they must be stored as short 2.5 and
  // long 12 all the same.
  ASSERT_TRUE(applySettings(session, {{"fit", "12:2.5"}, {"compensate", "1.5"}}, message))
      << message;
  EXPECT_TRUE(session.profileFit.fitting);
  EXPECT_EQ(session.profileFit.shortPeriod, 2.5);
  EXPECT_EQ(session.profileFit.longPeriod, 12);
  EXPECT_TRUE(session.profileFit.compensated);
  EXPECT_EQ(session.profileFit.exponent, 1.5);
  // Checked before the index below, since size() is unsigned and size() - 2 would wrap round to a
  // huge number if there were fewer than two messages.
  ASSERT_GE(session.messages.size(), 2u);
  // Finding the text at position 0 makes this a test of how the message begins; the slope's digits
  // after it are left open.
  EXPECT_EQ(session.messages[session.messages.size() - 2].rfind(" Fit: slope ", 0), 0u)
      << session.messages[session.messages.size() - 2];
  EXPECT_EQ(session.messages.back(), " Compensated: power * radius^1.5");

  const nlohmann::json state = fitState(session);
  int n = 0;
  const double slope = leastSquaresSlope(session, 2.5, 12, n);
  ASSERT_GE(n, 3);
  // The expected slope comes from the profile's mean power as it stands, although a compensation
  // of 1.5 is on: compensating must not change the slope that is reported. The small tolerance
  // allows for sums rounded differently.
  EXPECT_NEAR(state.at("slope").get<double>(), slope, 1e-9);
  EXPECT_EQ(state.at("short").get<double>(), 2.5);
  EXPECT_EQ(state.at("long").get<double>(), 12);
  EXPECT_TRUE(state.at("compensated").get<bool>());
  EXPECT_EQ(state.at("exponent").get<double>(), 1.5);
  EXPECT_NE(state.at("text").get<std::string>().find("over periods 2.5 to 12"), std::string::npos);

  // the same again says nothing; none and off take them away
  const long said = session.messagesSaid;
  // The periods now come in the other order, yet this counts as the same fit, because it is the
  // ordered range that is compared, not the text given.
  ASSERT_TRUE(applySettings(session, {{"fit", "2.5:12"}, {"compensate", "1.5"}}, message));
  EXPECT_EQ(session.messagesSaid, said);
  ASSERT_TRUE(applySettings(session, {{"fit", "none"}, {"compensate", "off"}}, message));
  EXPECT_FALSE(session.profileFit.fitting);
  EXPECT_FALSE(session.profileFit.compensated);
  EXPECT_EQ(session.messagesSaid, said + 2);
  EXPECT_FALSE(fitState(session).contains("slope"));

  // a range of too few bins is taken, and the state says why there is no fit
  ASSERT_TRUE(applySettings(session, {{"fit", "7:7.1"}}, message)) << message;
  const nlohmann::json none = fitState(session);
  EXPECT_FALSE(none.contains("slope"));
  EXPECT_NE(none.at("text").get<std::string>().find("no fit over periods 7 to 7.1"),
            std::string::npos)
      << none.dump();
}

}  // namespace

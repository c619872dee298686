// The profile's fit and compensation as a page sets and sees them: fit and
// compensate set what --fit and --compensate would, the state's "fit"
// object against a least squares line worked out here on the session's own
// bins, and a must-fail table whose `set`s change nothing at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EXPLORER_SESSION.h"
#include "WEB_FIT.h"
#include "WEB_SETTINGS.h"
#include "fft_reference.h"

namespace {

void adoptLopsided(EXPLORER_SESSION& session) {
  LOADED_FIELD picture;
  picture.cells = lopsidedField(40, 26, 5);
  picture.info.picture = true;
  session.model.adopt(std::move(picture), "lopsided");
}

// Slope of log10 power on log10 radius over the bins of periods [a, b].
double leastSquaresSlope(const EXPLORER_SESSION& session, double a, double b, int& n) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  n = 0;
  for (const PROFILE_BIN& bin : session.model.profile()) {
    if (bin.bin > 0 && bin.period >= a && bin.period <= b && bin.meanPower > 0) {
      const double x = std::log10(bin.radius), y = std::log10(bin.meanPower);
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
      n++;
    }
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(WebFit, FitAndCompensateSetWhatTheirOptionsWould) {
  EXPLORER_SESSION session;
  adoptLopsided(session);
  std::string message;
  ASSERT_TRUE(applySettings(session, {{"fit", "12:2.5"}, {"compensate", "1.5"}}, message))
      << message;
  EXPECT_TRUE(session.profileFit.fitting);
  EXPECT_EQ(session.profileFit.shortPeriod, 2.5);
  EXPECT_EQ(session.profileFit.longPeriod, 12);
  EXPECT_TRUE(session.profileFit.compensated);
  EXPECT_EQ(session.profileFit.exponent, 1.5);
  ASSERT_GE(session.messages.size(), 2u);
  EXPECT_EQ(session.messages[session.messages.size() - 2].rfind(" Fit: slope ", 0), 0u)
      << session.messages[session.messages.size() - 2];
  EXPECT_EQ(session.messages.back(), " Compensated: power * radius^1.5");

  const nlohmann::json state = fitState(session);
  int n = 0;
  const double slope = leastSquaresSlope(session, 2.5, 12, n);
  ASSERT_GE(n, 3);
  EXPECT_NEAR(state.at("slope").get<double>(), slope, 1e-9);
  EXPECT_EQ(state.at("short").get<double>(), 2.5);
  EXPECT_EQ(state.at("long").get<double>(), 12);
  EXPECT_TRUE(state.at("compensated").get<bool>());
  EXPECT_EQ(state.at("exponent").get<double>(), 1.5);
  EXPECT_NE(state.at("text").get<std::string>().find("over periods 2.5 to 12"), std::string::npos);

  // the same again says nothing; none and off take them away
  const long said = session.messagesSaid;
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

TEST(WebFit, MustFailAndChangeNothing) {
  struct CASE {
    SETTINGS settings;
    const char* messageHolds;
  } cases[] = {
      {{{"fit", "4"}}, "fit takes A:B"},
      {{{"fit", "a:b"}}, "not 'a:b'"},
      {{{"fit", "0:3"}}, "fit takes A:B"},
      {{{"fit", "-2:3"}}, "fit takes A:B"},
      {{{"fit", ""}}, "fit takes A:B"},
      {{{"compensate", "x"}}, "compensate takes a number N or off"},
      {{{"compensate", "inf"}}, "compensate takes"},
      {{{"compensate", "on"}}, "compensate takes"},
      {{{"space", "filtered"}, {"fit", "3:x"}}, "fit takes"},
      {{{"fit", "2:8"}, {"colormap", "nonesuch"}}, "unknown colour map"},
      {{{"fit", "2:8"}, {"fit", "3:9"}}, "fit given twice"},
  };
  for (const CASE& c : cases) {
    EXPLORER_SESSION session;
    adoptLopsided(session);
    const long said = session.messagesSaid;
    std::string message;
    EXPECT_FALSE(applySettings(session, c.settings, message)) << c.messageHolds;
    EXPECT_NE(message.find(c.messageHolds), std::string::npos) << message;
    EXPECT_FALSE(session.profileFit.fitting) << c.messageHolds;
    EXPECT_FALSE(session.profileFit.compensated) << c.messageHolds;
    EXPECT_EQ(session.spaceView, VIEW::PICTURE) << c.messageHolds;
    EXPECT_EQ(session.messagesSaid, said) << c.messageHolds;
  }
}

}  // namespace

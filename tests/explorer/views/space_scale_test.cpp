// The space views' display scale: its names read and written back, the
// keys' cycles, a raw field's view through the scale against the library's
// scale of the field's own values (the view's values stand for them), the
// colour bar's marks placed through the stretch, and a pane drawn with a
// scale and then without it again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EXPLORER_MODEL.h"
#include "PANE_VIEW.h"
#include "SPACE_SCALE.h"
#include "VIEW_TABLE.h"
#include "fft_reference.h"

namespace {

// Exercises the display scale from its text form up to a drawn pane. The parsers return false with
// a message on a wrong name, and the space views' flow is pictureView, which fills a view and its
// range, then applySpaceScale, which rewrites both in place and fills the ticks. Because of that
// rewriting, a test that needs the unscaled view copies it or computes it again. The last test
// drives the same flow through PANE_VIEW::update and compares it with the steps done by hand.
// scaleOf builds the scales for most tests from a stretch name and a limits text.
SPACE_SCALE scaleOf(const char* stretch, const char* limits) {
  SPACE_SCALE scale;
  std::string message;
  // EXPECT rather than ASSERT, since ASSERT returns without a value and so works only in void
  // functions.
  EXPECT_TRUE(parseSpaceStretch(stretch, scale.stretch, message)) << message;
  EXPECT_TRUE(parseSpaceLimits(limits, scale, message)) << limits << ": " << message;
  return scale;
}

TEST(SpaceScale, LimitsReadBackAsTheyWereWritten) {
  // Line for line these must be the writer's own spelling, because the text read back is compared
  // character by character: 1e-07 keeps its two exponent digits.
  const char* const texts[] = {"own",   "minmax", "zscale",  "99.5%",  "100%",
                               "0.25%", "-1:2.5", "1e-07:4", "7:8.25", "-3:-2"};
  for (const char* text : texts) {
    SPACE_SCALE scale;
    std::string message;
    ASSERT_TRUE(parseSpaceLimits(text, scale, message)) << text << ": " << message;
    EXPECT_EQ(spaceLimitsText(scale), text);
    // A second parse of the written text compares whole scales, so a value the text had rounded
    // away would show here.
    SPACE_SCALE again;
    ASSERT_TRUE(parseSpaceLimits(spaceLimitsText(scale), again, message));
    EXPECT_TRUE(again == scale) << text;
  }
  SPACE_SCALE scale;
  std::string message;
  ASSERT_TRUE(parseSpaceLimits("2:5", scale, message));
  EXPECT_EQ(scale.interval.kind, INTERVAL_KIND::LIMITS);
  EXPECT_EQ(scale.interval.low, 2);
  EXPECT_EQ(scale.interval.high, 5);
  // The scale still holds the limits 2 and 5 here, so the parse has to switch the kind as well as
  // set the percentile.
  ASSERT_TRUE(parseSpaceLimits("99.5%", scale, message));
  EXPECT_EQ(scale.interval.kind, INTERVAL_KIND::PERCENTILE);
  EXPECT_EQ(scale.interval.percentile, 99.5);
  for (const char* name : {"linear", "log", "sqrt", "asinh", "histeq"}) {
    // Starts from a kind that none of the five names stands for, so a parser that returned true
    // without setting it would not pass as one of them.
    STRETCH_KIND kind = STRETCH_KIND::SINH;
    ASSERT_TRUE(parseSpaceStretch(name, kind, message)) << name;
    SPACE_SCALE named;
    named.stretch = kind;
    EXPECT_EQ(spaceStretchText(named), name);
  }
}

TEST(SpaceScale, WrongNamesAreRefusedAndLeaveTheScaleAsItWas) {
  // Each text is paired with a fragment its message must contain. Equal limits are refused like
  // reversed ones, a leading space spoils a percentage, and names are case sensitive.
  const struct {
    const char* limits;
    const char* said;
  } cases[] = {
      {"120%", "at most 100"},
      {"0%", "above 0"},
      {"%", "a percentage"},
      {" 5%", "a percentage"},
      {"5:5", "LOW must be below HIGH"},
      {"3:1", "LOW must be below HIGH"},
      {"1:", "two finite numbers"},
      {":1", "two finite numbers"},
      {"inf:1", "two finite numbers"},
      {"1:2:3", "two finite numbers"},
      {"abc", "unknown limits 'abc'"},
      {"MINMAX", "unknown limits"},
      {"", "unknown limits ''"},
  };
  for (const auto& c : cases) {
    // Neither part is at its default, so both a reset and a half-done write show in the comparison
    // below: for 3:1, storing the low limit before checking the order would fail.
    SPACE_SCALE scale = scaleOf("log", "zscale");
    const SPACE_SCALE before = scale;
    std::string message;
    EXPECT_FALSE(parseSpaceLimits(c.limits, scale, message)) << c.limits;
    EXPECT_NE(message.find(c.said), std::string::npos) << c.limits << ": " << message;
    EXPECT_TRUE(scale == before) << c.limits;
  }
  // sinh is refused although STRETCH_KIND has a SINH, so the names accepted here are fewer than
  // the library's kinds.
  for (const char* name : {"square", "sinh", "Log", "", "linear "}) {
    STRETCH_KIND kind = STRETCH_KIND::ASINH;
    std::string message;
    EXPECT_FALSE(parseSpaceStretch(name, kind, message)) << name;
    EXPECT_EQ(kind, STRETCH_KIND::ASINH) << name;
    // The message has to list the accepted names, in the order in which the key steps through
    // them.
    EXPECT_NE(message.find("linear, log, sqrt, asinh, histeq"), std::string::npos) << message;
  }
}

TEST(SpaceScale, TheKeysCycleThroughEveryStretchAndTheLimitsInTheirOrder) {
  SPACE_SCALE scale;
  std::vector<std::string> stretches;
  // Five steps make one full circle from the default: the fifth gives linear again.
  for (int i = 0; i < 5; i++) {
    scale = nextSpaceStretch(scale);
    stretches.push_back(spaceStretchText(scale));
  }
  EXPECT_EQ(stretches, (std::vector<std::string>{"log", "sqrt", "asinh", "histeq", "linear"}));
  std::vector<std::string> limits;
  for (int i = 0; i < 5; i++) {
    // Goes on with the scale the first loop left, so isDefault below holds only if both cycles
    // closed and stepping the limits left the stretch alone.
    scale = nextSpaceLimits(scale);
    limits.push_back(spaceLimitsText(scale));
  }
  EXPECT_EQ(limits, (std::vector<std::string>{"minmax", "99.5%", "99%", "zscale", "own"}));
  EXPECT_TRUE(scale.isDefault());
  // limits off the cycle go back to own, the stretch kept
  SPACE_SCALE given = scaleOf("sqrt", "2:3");
  given = nextSpaceLimits(given);
  EXPECT_EQ(spaceLimitsText(given), "own");
  EXPECT_EQ(spaceStretchText(given), "sqrt");
  // PICTURE and SMOOTH show values in space and take a scale; MAGNITUDE and MASK stand for the
  // views that ignore it.
  EXPECT_TRUE(viewTakesScale(VIEW::PICTURE) && viewTakesScale(VIEW::SMOOTH));
  EXPECT_FALSE(viewTakesScale(VIEW::MAGNITUDE) || viewTakesScale(VIEW::MASK));
}

// A raw field far from 0 and lopsided, with a spike and a missing cell.
FIELD_2D rawField() {
  FIELD_2D f = lopsidedField(19, 11, 4);
  for (int i = 0; i < f.totalCells(); i++) {
    f[i] = 250 + 3 * f[i];
  }
  // Set after the loop so that it stays 4000; set before, it would become 250 + 3 * 4000 = 12250.
  f(15, 2) = 4000;
  f(3, 8) = std::numeric_limits<float>::quiet_NaN();
  return f;
}

TEST(SpaceScale, ARawFieldsViewThroughTheScaleIsTheScaleOfTheFieldsOwnValues) {
  const FIELD_2D f = rawField();
  const char* const stretches[] = {"linear", "log", "sqrt", "asinh", "histeq"};
  // One text for each kind of limits that is found from values or given as values. The limits
  // called own belong to the view itself and have their own test below.
  const char* const limits[] = {"minmax", "90%", "zscale", "249:262"};
  for (const char* stretch : stretches) {
    for (const char* limit : limits) {
      const SPACE_SCALE scale = scaleOf(stretch, limit);
      FIELD_2D view;
      VIEW_RANGE range;
      // Made anew for each of the twenty pairs, as applySpaceScale overwrites the view and its
      // range.
      pictureView(f, true, f, view, range);
      std::vector<SCALE_TICK> ticks;
      std::string message;
      ASSERT_TRUE(applySpaceScale(scale, view, range, ticks, message)) << message;
      // the library's scale of the field's own values
      DISPLAY_STRETCH direct;
      // Only the kind is set, so the two sides agree only if applySpaceScale leaves the stretch's
      // other settings at the library's defaults too.
      direct.kind = scale.stretch;
      FIELD_2D want;
      DISPLAY_LIMITS found;
      ASSERT_TRUE(displayScale(f, scale.interval, direct, want, found, message)) << message;
      const std::string what = std::string(stretch) + " " + limit;
      // The tolerance goes with the width of the limits, because the range is worked back from the
      // view's float cells: limits 249:262 are 13 wide and allow 0.0013.
      EXPECT_NEAR(range.low, found.low, 1e-4 * (found.high - found.low)) << what;
      EXPECT_NEAR(range.high, found.high, 1e-4 * (found.high - found.low)) << what;
      for (int i = 0; i < f.totalCells(); i++) {
        // A missing cell needs its own check, as EXPECT_NEAR fails on NaN even when both sides are
        // NaN.
        if (std::isnan(want[i])) {
          EXPECT_TRUE(std::isnan(view[i])) << what << " cell " << i;
        } else {
          EXPECT_NEAR(view[i], want[i], 2e-4) << what << " cell " << i;
        }
      }
      EXPECT_FALSE(ticks.empty()) << what;
    }
  }
}

TEST(SpaceScale, OwnLimitsKeepTheViewsRangeAndGivenOnesNeedARangeWithWidth) {
  const FIELD_2D f = rawField();
  FIELD_2D view, plain;
  VIEW_RANGE range, plainRange;
  pictureView(f, true, f, view, range);
  // A second, untouched view and range, since applySpaceScale changes the first pair in place.
  pictureView(f, true, f, plain, plainRange);
  std::vector<SCALE_TICK> ticks;
  std::string message;
  ASSERT_TRUE(applySpaceScale(scaleOf("sqrt", "own"), view, range, ticks, message));
  EXPECT_EQ(range.low, plainRange.low);
  EXPECT_EQ(range.high, plainRange.high);
  for (int i = 0; i < f.totalCells(); i++) {
    if (!std::isnan(plain[i])) {
      // With its own limits the view is not stretched anew, so the square root acts directly on
      // the unscaled cells.
      EXPECT_NEAR(view[i], std::sqrt(plain[i]), 1e-6) << i;
    }
  }
  // a field of one value: its view has no width for limits of values
  FIELD_2D flat(6, 4);
  for (int i = 0; i < flat.totalCells(); i++) flat[i] = 3;
  pictureView(flat, true, flat, view, range);
  const FIELD_2D before = view;
  // The refusal must also leave the view as it was; one cell is compared with the copy taken just
  // before.
  EXPECT_FALSE(applySpaceScale(scaleOf("log", "1:5"), view, range, ticks, message));
  EXPECT_NE(message.find("one value"), std::string::npos) << message;
  EXPECT_EQ(view(2, 2), before(2, 2));
}

TEST(SpaceScale, RoundTicksAreOneTwoOrFiveTimesAPowerOfTen) {
  // The wanted steps are the smallest 1, 2 or 5 times a power of ten not below a fifth of the
  // span: 1000 / 5 gives 200, and 1.18 / 5 = 0.236 gives 0.5, leaving just 0 and 0.5 between -0.37
  // and 0.81. Marks on the ends count, and an empty or reversed range has none.
  const struct {
    double low, high;
    std::vector<double> want;
  } cases[] = {
      {0, 1000, {0, 200, 400, 600, 800, 1000}},
      {-0.37, 0.81, {0, 0.5}},
      {3.2, 3.9, {3.2, 3.4, 3.6, 3.8}},
      {-7, -1, {-6, -4, -2}},
      {0.00112, 0.0019, {0.0012, 0.0014, 0.0016, 0.0018}},
      {5, 5, {}},
      {6, 5, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = roundTickValues(c.low, c.high, 6);
    ASSERT_EQ(got.size(), c.want.size()) << c.low << " to " << c.high;
    for (size_t i = 0; i < got.size(); i++) {
      // The added 1e-15 is for a wanted value of 0, where the relative part of the tolerance
      // vanishes.
      EXPECT_NEAR(got[i], c.want[i], 1e-12 * std::fabs(c.want[i]) + 1e-15)
          << c.low << " to " << c.high;
    }
  }
  // A negative zero must lose its sign, and long values are cut to four significant digits, 123456
  // to 1.235e+05.
  EXPECT_EQ(tickLabel(-0.0), "0");
  EXPECT_EQ(tickLabel(0.00125), "0.00125");
  EXPECT_EQ(tickLabel(123456), "1.235e+05");
}

TEST(SpaceScale, TicksArePlacedThroughTheStretch) {
  // 0 to 1000 along the rows: a linear scale's marks are even, a log one's
  // bunch at the top, histeq's follow the share of cells below them
  FIELD_2D f(20, 10);
  // Nine rows hold 0 to 19, 180 cells in all, and the last row holds 1000 in its 20 cells. The
  // minmax limits are thus 0 and 1000, while the marks at 200 to 800 fall where no cell has a
  // value.
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++) f(x, y) = y < 9 ? static_cast<float>(x) : 1000.0f;
  const auto ticksOf = [&](const char* stretch) {
    FIELD_2D view;
    VIEW_RANGE range;
    pictureView(f, true, f, view, range);
    std::vector<SCALE_TICK> ticks;
    std::string message;
    EXPECT_TRUE(applySpaceScale(scaleOf(stretch, "minmax"), view, range, ticks, message));
    return ticks;
  };
  const std::vector<SCALE_TICK> linear = ticksOf("linear");
  const std::vector<SCALE_TICK> log = ticksOf("log");
  const std::vector<SCALE_TICK> histeq = ticksOf("histeq");
  ASSERT_EQ(linear.size(), 6u);
  ASSERT_EQ(log.size(), 6u);
  ASSERT_EQ(histeq.size(), 6u);
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(linear[i].value, 200.0 * i);
    EXPECT_NEAR(linear[i].position, 0.2 * i, 1e-12);
    // The log stretch takes a position v from 0 to 1 to log(1000 v + 1) / log(1001); for the mark
    // at 200, v = 0.2 gives log(201) / log(1001), about 0.768.
    EXPECT_NEAR(log[i].position, std::log(1000 * 0.2 * i + 1) / std::log(1001.0), 1e-9);
  }
  EXPECT_GT(log[1].position, 0.75);  // 200 of 1000 sits three quarters up
  // 180 of 200 cells lie at or below 19, so at or below 200
  EXPECT_NEAR(histeq[1].position, 179.0 / 199.0, 1e-9);
  // A mark sits at (cells at or below its value - 1) / (cells - 1): all 200 cells give 199 / 199
  // here, 180 give 179 / 199 for the mark at 200, and the nine zeros give 8 / 199.
  EXPECT_NEAR(histeq[5].position, 1.0, 1e-9);
  EXPECT_NEAR(histeq[0].position, 8.0 / 199.0, 1e-9);  // nine cells of 0
}

TEST(SpaceScale, APaneDrawnWithAScaleAndThenWithoutIsTheUnscaledViewAgain) {
  LOADED_FIELD field;
  field.cells = rawField();
  field.info.picture = false;
  EXPLORER_MODEL model;
  model.adopt(std::move(field), "scaled");
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1));
  // Copied, because the updates below remake the pyramid; the last comparison needs the cells from
  // before the stroke.
  const FIELD_2D plain = pane.pyramid().level(0);
  EXPECT_TRUE(pane.ticks().empty());
  const long first = pane.revision();
  const SPACE_SCALE log = scaleOf("log", "90%");
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1, log));
  EXPECT_GT(pane.revision(), first);
  EXPECT_FALSE(pane.ticks().empty());
  EXPECT_FALSE(pane.update(model, VIEW::PICTURE, -1, log));  // current: nothing made
  // the cells are the scaled view, and the range its limits
  FIELD_2D want;
  VIEW_RANGE range;
  // computeView knows nothing of the scale, so these two calls repeat by hand what the pane does,
  // and the results can be compared exactly.
  computeView(model, VIEW::PICTURE, want, range);
  std::vector<SCALE_TICK> ticks;
  std::string message;
  ASSERT_TRUE(applySpaceScale(log, want, range, ticks, message));
  EXPECT_EQ(pane.range().low, range.low);
  EXPECT_EQ(pane.range().high, range.high);
  for (int i = 0; i < want.totalCells(); i++) {
    if (!std::isnan(want[i])) {
      EXPECT_EQ(pane.pyramid().level(0)[i], want[i]) << i;
    }
  }
  // a stroke redraws the scaled view whole: its limits follow the new cells
  ASSERT_TRUE(model.paint(5, 5, 1.5, 5000));
  // The scale is the same as before, so it is the changed model alone that makes this update do
  // work.
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1, log));
  computeView(model, VIEW::PICTURE, want, range);
  ASSERT_TRUE(applySpaceScale(log, want, range, ticks, message));
  EXPECT_EQ(pane.range().high, range.high);
  // back to no scale: the unscaled view of the painted field, no marks
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1));
  computeView(model, VIEW::PICTURE, want, range);
  for (int i = 0; i < want.totalCells(); i++) {
    if (!std::isnan(want[i])) {
      EXPECT_EQ(pane.pyramid().level(0)[i], want[i]) << i;
    }
  }
  EXPECT_TRUE(pane.ticks().empty());
  // Cell (5, 5), the stroke's centre, in a field 19 wide. It shows that the stroke reached the
  // unscaled view, which the loop above could not tell from two equally outdated views.
  EXPECT_NE(pane.pyramid().level(0)[5 + 5 * 19], plain[5 + 5 * 19]);
  // a spectrum view ignores the scale
  PANE_VIEW spectrum;
  ASSERT_TRUE(spectrum.update(model, VIEW::MAGNITUDE, -1, log));
  EXPECT_TRUE(spectrum.ticks().empty());
  computeView(model, VIEW::MAGNITUDE, want, range);
  EXPECT_EQ(spectrum.range().high, range.high);
}

}  // namespace

// Refused uses of FIELD_2D_FFT: size mismatches and operations on an object
// that has transformed nothing end in the standard assertion report naming
// the checked expression, the operation and the source file.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "FIELD_2D_FFT.h"

namespace {

// Quotes what a regex would read as an operator, so that a report's own text is matched literally:
// the star in operator*= gets a backslash before it. Each input character is looked at once, so
// added backslashes are not quoted again.
std::string escapeRegex(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::string("\\.^$|()[]{}*+?").find(ch) != std::string::npos)
      out += '\\';
    out += ch;
  }
  return out;
}

// One refused call and the report it must end in. name becomes the test's suffix, so it has to be
// unique and made of letters, digits or underscores. expression has to equal the asserted source
// text character for character, so renaming a parameter or member there means changing it here.
struct RefusedCase {
  const char* name;
  std::function<void()> action;
  const char* operation;  // as the assertion report names it
  const char* expression;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase; without it a failure would print the struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, AbortsWithTheAssertionText) {
  const RefusedCase& c = GetParam();
  // The line number is left open, so moving code within the source file does not break the cases,
  // but file name, operation and expression must appear in this order, which is that of glibc's
  // assert report.
  const std::string pattern = "FIELD_2D_FFT\\.cpp:[0-9]+: .*" + escapeRegex(c.operation) +
                              ".*Assertion `" + escapeRegex(c.expression) + "' failed";
  // The action runs in a child process, so its abort does not end the test run. With assertions
  // compiled out by NDEBUG there is no report to match and the cases fail.
  EXPECT_DEATH(c.action(), pattern);
}

// A 4 wide, 3 high transform to mismatch against.
void withTransform(const std::function<void(FIELD_2D_FFT&)>& use) {
  // The constructor already transforms the field, so the cases built on this get past
  // _forwardPlanMade and meet the size checks.
  FIELD_2D_FFT transform(FIELD_2D(4, 3));
  use(transform);
}

// Where a case sets a sized field or transform against the 4 by 3 one, it is off in just one
// dimension, so a single size check can fail and expression can name it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    testing::Values(
        RefusedCase{"InverseIntoWiderField",
                    [] {
                      withTransform([](FIELD_2D_FFT& t) {
                        // A named field, since this overload takes a non-const reference, which a
                        // temporary cannot bind to. The width check 5 == 4 fails while the heights
                        // agree.
                        FIELD_2D m(5, 3);
                        t.inverseFFT(m);
                      });
                    },
                    "FIELD_2D_FFT::inverseFFT(FIELD_2D&)", "m.xRes() == _xRes"},
        RefusedCase{"InverseIntoLowerField",
                    [] {
                      withTransform([](FIELD_2D_FFT& t) {
                        FIELD_2D m(4, 2);
                        t.inverseFFT(m);
                      });
                    },
                    "FIELD_2D_FFT::inverseFFT(FIELD_2D&)", "m.yRes() == _yRes"},
        RefusedCase{
            "InverseOfWiderReal",
            [] {
              withTransform([](FIELD_2D_FFT& t) { t.inverseFFT(FIELD_2D(5, 3), FIELD_2D(4, 3)); });
            },
            "FIELD_2D_FFT::inverseFFT(const FIELD_2D&, const FIELD_2D&)", "real.xRes() == _xRes"},
        RefusedCase{
            "InverseOfTallerReal",
            [] {
              withTransform([](FIELD_2D_FFT& t) { t.inverseFFT(FIELD_2D(4, 4), FIELD_2D(4, 3)); });
            },
            "FIELD_2D_FFT::inverseFFT(const FIELD_2D&, const FIELD_2D&)", "real.yRes() == _yRes"},
        RefusedCase{"InverseOfNarrowerImaginary",
                    [] {
                      withTransform(
                          [](FIELD_2D_FFT& t) { t.inverseFFT(FIELD_2D(4, 3), FIELD_2D(3, 3)); });
                    },
                    "FIELD_2D_FFT::inverseFFT(const FIELD_2D&, const FIELD_2D&)",
                    "imaginary.xRes() == _xRes"},
        RefusedCase{"InverseOfTallerImaginary",
                    [] {
                      withTransform(
                          [](FIELD_2D_FFT& t) { t.inverseFFT(FIELD_2D(4, 3), FIELD_2D(4, 5)); });
                    },
                    "FIELD_2D_FFT::inverseFFT(const FIELD_2D&, const FIELD_2D&)",
                    "imaginary.yRes() == _yRes"},
        RefusedCase{
            "ProductWithWiderTransform",
            [] { withTransform([](FIELD_2D_FFT& t) { t *= FIELD_2D_FFT(FIELD_2D(5, 3)); }); },
            "FIELD_2D_FFT::operator*=", "m.xRes() == this->xRes()"},
        RefusedCase{
            "ProductWithLowerTransform",
            [] { withTransform([](FIELD_2D_FFT& t) { t *= FIELD_2D_FFT(FIELD_2D(4, 2)); }); },
            "FIELD_2D_FFT::operator*=", "m.yRes() == this->yRes()"},
        RefusedCase{"ProductWithEmptyTransform",
                    [] { withTransform([](FIELD_2D_FFT& t) { t *= FIELD_2D_FFT(); }); },
                    "FIELD_2D_FFT::operator*=", "m.xRes() == this->xRes()"},
        RefusedCase{"EmptyReal", [] { FIELD_2D_FFT().real(); }, "FIELD_2D_FFT::real()",
                    "_forwardPlanMade"},
        RefusedCase{"EmptyImaginary", [] { FIELD_2D_FFT().imaginary(); },
                    "FIELD_2D_FFT::imaginary()", "_forwardPlanMade"},
        RefusedCase{"EmptyAbs", [] { FIELD_2D_FFT().abs(); }, "FIELD_2D_FFT::abs()",
                    "_forwardPlanMade"},
        RefusedCase{"EmptyInverseIntoField",
                    [] {
                      FIELD_2D m;
                      FIELD_2D_FFT().inverseFFT(m);
                    },
                    "FIELD_2D_FFT::inverseFFT(FIELD_2D&)", "_forwardPlanMade"},
        RefusedCase{"EmptyInverseOfPair", [] { FIELD_2D_FFT().inverseFFT(FIELD_2D(), FIELD_2D()); },
                    "FIELD_2D_FFT::inverseFFT(const FIELD_2D&, const FIELD_2D&)",
                    "_forwardPlanMade"},
        RefusedCase{"EmptyProductWithEmpty",
                    [] {
                      FIELD_2D_FFT empty;
                      empty *= FIELD_2D_FFT();
                    },
                    "FIELD_2D_FFT::operator*=", "_forwardPlanMade"},
        RefusedCase{"EmptyProductWithTransform",
                    [] {
                      FIELD_2D_FFT empty;
                      // The right side is 4 by 3 and the empty left side is not, yet the report
                      // must name the plan: operator*= has to check _forwardPlanMade before it
                      // compares sizes.
                      empty *= FIELD_2D_FFT(FIELD_2D(4, 3));
                    },
                    "FIELD_2D_FFT::operator*=", "_forwardPlanMade"},
        RefusedCase{"TransformOfEmptyField", [] { FIELD_2D_FFT().FFT(FIELD_2D()); },
                    "FIELD_2D_FFT::FFT(const FIELD_2D&)", "m.xRes() > 0 && m.yRes() > 0"},
        RefusedCase{"TransformOfZeroWidthField", [] { FIELD_2D_FFT().FFT(FIELD_2D(0, 3)); },
                    "FIELD_2D_FFT::FFT(const FIELD_2D&)", "m.xRes() > 0 && m.yRes() > 0"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace

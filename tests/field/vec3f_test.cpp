// VEC3F: construction, length, the short-vector-only normalisation, dot
// product, sign handling and stream output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "VEC3F.h"

namespace {

// Compares within 4 units in the last place and takes -0 as equal to 0, so the sign of a zero
// needs std::signbit beside it.
void expectVec(const VEC3F& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

}  // namespace

TEST(Vec3f, Constructors) {
  expectVec(VEC3F(2), 2, 2, 2);
  expectVec(VEC3F(1, 2, 3), 1, 2, 3);
  const float p[3] = {4, 5, 6};
  expectVec(VEC3F(p), 4, 5, 6);
  VEC3F v(1, 2, 3);
  v = 7.0f;
  expectVec(v, 7, 7, 7);
}

TEST(Vec3f, Lengths) {
  EXPECT_EQ(VEC3F(2).magnitudeSq(), 12.0f);
  EXPECT_EQ(VEC3F(3, 4, 0).magnitude(), 5.0f);
  // Vector times vector is the dot product: 4 + 10 + 18 = 32.
  EXPECT_EQ(VEC3F(1, 2, 3) * VEC3F(4, 5, 6), 32.0f);
}

TEST(Vec3f, NormalizeOnlyLengthensShortVectors) {
  struct Case {
    VEC3F in, out;
  };
  // (0.3, 0.4, 0) has length 0.5 and is doubled, (3, 4, 0) has length 5 and stays, and the zero
  // vector must stay zero rather than turn into NaN through 0 / 0.
  const std::vector<Case> cases = {
      {VEC3F(0.3f, 0.4f, 0), VEC3F(0.6f, 0.8f, 0)},
      {VEC3F(3, 4, 0), VEC3F(3, 4, 0)},
      {VEC3F(0, 0, 0), VEC3F(0, 0, 0)},
      {VEC3F(1, 0, 0), VEC3F(1, 0, 0)},
      {VEC3F(0, 0, -0.5f), VEC3F(0, 0, -1)},
  };
  for (Case c : cases) {
    c.in.normalize();
    expectVec(c.in, c.out.x, c.out.y, c.out.z);
  }
}

TEST(Vec3f, Arithmetic) {
  VEC3F a(1, 2, 3);
  const VEC3F b(0.5f, -1, 4);
  expectVec(a + b, 1.5f, 1, 7);
  expectVec(a - b, 0.5f, 3, -1);
  expectVec(2.0f * a, 2, 4, 6);
  expectVec(a * 2.0f, 2, 4, 6);
  expectVec(a / 4.0f, 0.25f, 0.5f, 0.75f);
  // The address shows that += returns the object itself, not a copy.
  EXPECT_EQ(&(a += b), &a);
  expectVec(a, 1.5f, 1, 7);
  a -= b;
  expectVec(a, 1, 2, 3);
  a *= 3.0f;
  expectVec(a, 3, 6, 9);
  a /= 3.0f;
  expectVec(a, 1, 2, 3);
  VEC3F c = a / 0.0f;
  EXPECT_TRUE(std::isinf(c.x));
}

TEST(Vec3f, SignBits) {
  const VEC3F negated = -VEC3F(0, 1, -2);
  // Negating 0 must give -0, which 0 - x would not.
  EXPECT_TRUE(std::signbit(negated.x));
  expectVec(negated, 0, -1, 2);
  VEC3F target(9);
  target.fabs(VEC3F(-1, 2, -0.0f));
  expectVec(target, 1, 2, 0);
  EXPECT_FALSE(std::signbit(target.z));
  VEC3F self(-3, -4, 5);
  // Source and target are one object here, so no component may be overwritten before it is read.
  self.fabs(self);
  expectVec(self, 3, 4, 5);
}

TEST(Vec3f, StreamOutput) {
  std::ostringstream out;
  out << VEC3F(0.5f, 0.5f, 1);
  EXPECT_EQ(out.str(), "(0.5, 0.5, 1)");
  std::ostringstream fixed;
  fixed.setf(std::ios::fixed);
  fixed.precision(2);
  fixed << VEC3F(1, -2, 0.125f);
  // 0.125 lies exactly between two candidates and goes to the even digit, 0.12.
  EXPECT_EQ(fixed.str(), "(1.00, -2.00, 0.12)");
}

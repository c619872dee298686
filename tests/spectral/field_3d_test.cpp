// The volume and vector-field types: the cell layout (x fastest, then y,
// then z) on a lopsided box, planes in and out, the mean, and the shapes a
// vector field accepts and refuses, with their messages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FIELD_3D.h"
#include "VECTOR_FIELD.h"

namespace {

// Writes cells through one accessor and reads them back through another, so a swapped axis or a
// wrong stride changes the value found. The volume tests go from coordinates to flat indices,
// planes and the mean. The vector-field tests read single marked cells through each component,
// then run a table of shapes through the static fits().
TEST(Field3D, CellsLieXFastestThenYThenZ) {
  FIELD_3D f(4, 3, 2);
  ASSERT_EQ(f.totalCells(), 24);
  ASSERT_EQ(f.planeCells(), 12);
  for (int z = 0; z < 2; z++) {
    for (int y = 0; y < 3; y++) {
      for (int x = 0; x < 4; x++) {
        // The digits spell the coordinates: 123 is x = 3, y = 2, z = 1.
        f(x, y, z) = static_cast<float>(100 * z + 10 * y + x);
      }
    }
  }
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_EQ(f[4], 10.0f);
  EXPECT_EQ(f[12], 100.0f);
  EXPECT_EQ(f[23], 123.0f);
  // One plane of 12, one row of 4 and 2 cells more: (2, 1, 1).
  EXPECT_EQ(f.data()[4 * 3 + 4 + 2], 112.0f);
  const FIELD_2D plane = f.plane(1);
  ASSERT_EQ(plane.xRes(), 4);
  ASSERT_EQ(plane.yRes(), 3);
  EXPECT_EQ(plane(3, 2), 123.0f);
  EXPECT_EQ(plane(2, 0), 102.0f);
  // 100 z + 10 y + x averages 100 * 0.5 + 10 * 1 + 1.5
  EXPECT_DOUBLE_EQ(f.mean(), 61.5);
}

TEST(Field3D, APlaneOfAFieldKeepsItsRowsAndAResizeWipes) {
  FIELD_2D picture(5, 2);
  for (int i = 0; i < 10; i++) {
    picture[i] = static_cast<float>(i * i);
  }
  FIELD_3D f(picture);
  ASSERT_EQ(f.xRes(), 5);
  ASSERT_EQ(f.yRes(), 2);
  ASSERT_EQ(f.zRes(), 1);
  // Row 1 starts at index 5, so this is cell 9, holding 9 * 9.
  EXPECT_EQ(f(4, 1, 0), 81.0f);
  EXPECT_EQ(f(1, 1, 0), 36.0f);
  f.resizeAndWipe(2, 2, 3);
  EXPECT_EQ(f.totalCells(), 12);
  for (long long i = 0; i < f.totalCells(); i++) {
    ASSERT_EQ(f[i], 0.0f);
  }
  // With no cells the mean has to be 0; a NaN from 0 / 0 would fail the comparison.
  EXPECT_EQ(FIELD_3D().totalCells(), 0);
  EXPECT_EQ(FIELD_3D().mean(), 0.0);
}

TEST(VectorField, ComponentsOfAPlaneAndOfAVolume) {
  FIELD_2D u(3, 2), v(3, 2);
  u(2, 1) = 5;
  v(0, 1) = -2;
  const VECTOR_FIELD plane(u, v);
  ASSERT_EQ(plane.components(), 2);
  EXPECT_EQ(plane.zRes(), 1);
  EXPECT_EQ(plane[0](2, 1, 0), 5.0f);
  EXPECT_EQ(plane[1](0, 1, 0), -2.0f);
  FIELD_3D w(3, 2, 4);
  w(1, 1, 3) = 7;
  const VECTOR_FIELD volume(FIELD_3D(3, 2, 4), FIELD_3D(3, 2, 4), w);
  ASSERT_EQ(volume.components(), 3);
  EXPECT_EQ(volume.xRes(), 3);
  EXPECT_EQ(volume.yRes(), 2);
  EXPECT_EQ(volume.zRes(), 4);
  EXPECT_EQ(volume[2](1, 1, 3), 7.0f);
}

TEST(VectorField, ShapesThatMakeNoVectorFieldAreRefusedWithAReason) {
  struct SHAPE {
    int components, x, y, z;
    const char* says;  // empty: accepted
  };
  // Three components are accepted at depth 1 as well, but two are refused at depth 2.
  const std::vector<SHAPE> shapes = {
      {2, 4, 3, 1, ""},
      {3, 4, 3, 5, ""},
      {3, 4, 3, 1, ""},
      {2, 4, 3, 2, "a volume of depth 2 needs three (u, v, w)"},
      {1, 4, 3, 1, "not 1"},
      {4, 4, 3, 2, "not 4"},
      {2, 0, 3, 1, "at least one cell along every axis"},
      {3, 4, 3, 0, "at least one cell along every axis"},
  };
  for (const SHAPE& s : shapes) {
    std::string message;
    const bool fits = VECTOR_FIELD::fits(s.components, s.x, s.y, s.z, message);
    EXPECT_EQ(fits, std::string(s.says).empty()) << s.components << " " << s.z;
    // An empty string is found in any message, so this checks the wording of refusals only.
    EXPECT_NE(message.find(s.says), std::string::npos) << message;
  }
}

}  // namespace

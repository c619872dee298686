// The window's `w` with a space scale: the space pane's PNG is drawn
// through the scale as the pane shows it; the spectrum pane's and the grey
// picture's (a picture that loads back) are as without a scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_SESSION.h"
#include "OUTPUT_FILES.h"
#include "VIEW_PNG.h"
#include "fft_reference.h"

namespace {

std::vector<uint8_t> bytesOf(const FILE_WRITER& writer) {
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_TRUE(writeToBytes(writer, bytes, reason)) << reason;
  return bytes;
}

// The PNG of the view's values, written as --save writes a view.
std::vector<uint8_t> pngOf(const FIELD_2D& values, COLORMAP map) {
  return bytesOf(
      [&](FILE* file, std::string& reason) { return writeViewPng(file, values, map, reason); });
}

TEST(ScaleSaves, TheSpacePanesPngIsDrawnThroughTheScaleAndTheOthersAreNot) {
  EXPLORER_SESSION session;
  LOADED_FIELD field;
  field.cells = lopsidedField(17, 9, 6);
  field.cells(12, 3) = 30;  // a spike
  field.info.picture = false;
  session.model.adopt(std::move(field), "raw");
  const std::vector<SHOWN_VIEW_FILE> plain = shownViewFiles(session);
  std::string message;
  ASSERT_TRUE(parseSpaceStretch("asinh", session.scale.stretch, message));
  ASSERT_TRUE(parseSpaceLimits("90%", session.scale, message));
  const std::vector<SHOWN_VIEW_FILE> scaled = shownViewFiles(session);
  ASSERT_EQ(scaled.size(), plain.size());
  FIELD_2D values;
  VIEW_RANGE range;
  computeView(session.model, VIEW::PICTURE, values, range);
  const std::vector<uint8_t> unscaledPng = pngOf(values, COLORMAP::GREY);
  std::vector<SCALE_TICK> ticks;
  ASSERT_TRUE(applySpaceScale(session.scale, values, range, ticks, message)) << message;
  const std::vector<uint8_t> scaledPng = pngOf(values, COLORMAP::GREY);
  ASSERT_NE(scaledPng, unscaledPng);  // the scale shows
  for (size_t i = 0; i < scaled.size(); i++) {
    const std::string name = scaled[i].prefix + "N" + scaled[i].suffix;
    if (name == "explorer_space_N.png") {
      EXPECT_EQ(bytesOf(scaled[i].write), scaledPng);
      EXPECT_EQ(bytesOf(plain[i].write), unscaledPng);
    } else {
      EXPECT_EQ(bytesOf(scaled[i].write), bytesOf(plain[i].write)) << name;
    }
  }
}

}  // namespace

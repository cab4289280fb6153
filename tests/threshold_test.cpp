#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "kernels/render.hpp"
#include "tests/reference_render.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

class Threshold : public test::PipelineTest {
 protected:

  // Runs the step on a second-filter plane drawn by `value` over the whole picture.
  void run(int W, int H, const std::function<float(int x, int y)>& value, int prah = 42) {
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) state.Data_LPF2(x, y) = value(x, y);
    test::presetStage(state, StageLPF2, W, H, "bands.bmp");
    rig.ui.prah = prah;
    rig.pipeline.thresholdAndIdentify();
  }
  float prah(int x, int y) const { return state.Data_Prah(x, y); }
  Bgr shown(int x, int y) const {
    const Picture& p = rig.pipeline.picture();
    return pixelColour(p.buffer(), p.width(), x, y);
  }
  // The step leaves the picture as the display draws the plane with its codes.
  bool showsItsPlane() const {
    const Picture& p = rig.pipeline.picture();
    std::vector<std::uint8_t> drawn(p.bufferSize());
    reference::renderWithCodes(state.Data_Prah.data(), p.width(), p.height(), drawn.data());
    return std::equal(drawn.begin(), drawn.end(), p.buffer());
  }
};

TEST_F(Threshold, ZeroThresholdMakesTheWholeWindowOneLowerRegion) {
  std::mt19937 random(5);
  run(120, 100, [&](int, int) { return float(random() % 256); }, 0);
  for (int x = 0; x < PlaneSize; ++x)
    for (int y = 0; y < PlaneSize; ++y) {
      const bool window = x >= 4 && x <= 115 && y >= 4 && y <= 95;
      ASSERT_EQ(prah(x, y), window ? CodeLower : 0.0f) << x << "," << y;
    }
  EXPECT_EQ(state.File_Prah, "bands.bmp");
  EXPECT_EQ(state.StageSize[StagePrah], (TStageSize{120, 100}));
  EXPECT_EQ(rig.ui.itemIndex(), StagePrah);
  EXPECT_EQ(rig.ui.renders, 3);  // 3 before the fills (the selector starts at -1), -1 and 3 after
  EXPECT_EQ(shown(60, 50), LowerFill);
  EXPECT_EQ(shown(2, 50), (Bgr{0, 0, 0}));
  EXPECT_TRUE(showsItsPlane());
}

// Bands at rows 20..24 and 70..74 (the value at the threshold counts as white) and a white
// blob between them that no seed reaches.
TEST_F(Threshold, SeparateBandsGetTheirCodesAndUnreachedWhiteStaysWhite) {
  run(100, 100, [](int x, int y) {
    if (y >= 20 && y <= 24) return 42.0f;
    if (y >= 70 && y <= 74) return 200.0f;
    if (y >= 40 && y <= 42 && x >= 10 && x <= 20) return 255.0f;
    return 41.99f;
  });
  EXPECT_EQ(prah(4, 20), CodeUpper);
  EXPECT_EQ(prah(95, 24), CodeUpper);
  EXPECT_EQ(prah(3, 20), 0.0f);
  EXPECT_EQ(prah(50, 25), 0.0f);
  EXPECT_EQ(prah(50, 72), CodeLower);
  EXPECT_EQ(prah(15, 41), 255.0f);
  EXPECT_EQ(prah(50, 50), 0.0f);
  EXPECT_EQ(shown(50, 22), UpperFill);
  EXPECT_EQ(shown(50, 72), LowerFill);
  EXPECT_EQ(shown(15, 41), (Bgr{255, 255, 255}));
  EXPECT_TRUE(showsItsPlane());
}

// At the top threshold only cells of exactly 255 are white. Without any in the upper half
// there is no blue fill, and the lower band is filled all the same.
TEST_F(Threshold, TopThresholdAndALowerBandAloneAreFilledGreenOnly) {
  run(100, 100, [](int, int y) {
    if (y >= 70 && y <= 74) return 255.0f;
    return y >= 20 && y <= 24 ? 254.99998f : 0.0f;
  }, 255);
  EXPECT_EQ(prah(50, 22), 0.0f);
  EXPECT_EQ(prah(50, 72), CodeLower);
  EXPECT_EQ(prah(4, 70), CodeLower);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y) ASSERT_NE(prah(x, y), CodeUpper) << x << "," << y;
  EXPECT_EQ(shown(50, 22), (Bgr{0, 0, 0}));
  EXPECT_EQ(shown(50, 72), LowerFill);
}

// With the only white region on the middle row both scans seed in it: blue first, then green.
TEST_F(Threshold, RegionOnTheSharedMiddleRowEndsLower) {
  run(100, 100, [](int, int y) { return y == 50 ? 255.0f : 0.0f; });
  EXPECT_EQ(prah(50, 50), CodeLower);
  EXPECT_EQ(prah(4, 50), CodeLower);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y) ASSERT_NE(prah(x, y), CodeUpper);
  EXPECT_TRUE(showsItsPlane());
}

// W = 1001: the seeds lie in column 500. A white line in column 500 is reached, one in column
// 502 is not; with no white in the lower half no lower fill happens.
TEST_F(Threshold, OddWidthSeedsInColumnWDivTwoAndBatchSkipsTheFinalSelection) {
  state.BatchMode = true;
  run(1001, 100, [](int x, int y) { return (x == 500 || x == 502) && y >= 10 && y <= 20 ? 255.0f : 0.0f; });
  EXPECT_EQ(prah(500, 15), CodeUpper);
  EXPECT_EQ(prah(502, 15), 255.0f);
  EXPECT_EQ(rig.ui.itemIndex(), StagePrah);
  EXPECT_EQ(rig.ui.renders, 1);
  EXPECT_EQ(shown(500, 15), UpperFill);  // the fills show, the codes are not rendered again
}

// When no one sees the picture the fills run on the plane, down its columns instead of along
// the drawing's rows: the same cells get the same codes, in both modes, on regions that wind,
// that both seeds reach, that no seed reaches, and on noise with many small regions.
TEST_F(Threshold, UnseenPictureGivesThePlaneOfTheFilledDrawing) {
  struct Case {
    const char* name;
    int W, H, prah;
    std::function<float(int x, int y)> value;
  };
  const auto winding = [](int x, int y) {
    // A white comb: teeth down from row 10 and up from row 90, joined along column 7 and 92.
    const bool tooth = x % 6 < 3 && (y < 60 || x % 12 < 3);
    return (y == 10 || y == 90 || x == 7 || x == 92 || tooth) ? 200.0f : 0.0f;
  };
  const Case cases[] = {
      {"separate bands", 100, 100, 42, [](int, int y) { return (y % 50) < 5 ? 200.0f : 0.0f; }},
      {"comb", 100, 100, 42, winding},
      {"middle row only", 100, 100, 42, [](int, int y) { return y == 50 ? 255.0f : 0.0f; }},
      {"no white", 120, 100, 42, [](int, int) { return 10.0f; }},
      {"noise", 131, 117, 128, [](int x, int y) { return float((x * 7919 + y * 104729) % 256); }},
      {"all white", 100, 130, 0, [](int, int) { return 3.0f; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool batch : {false, true}) {
      state.BatchMode = batch;
      rig.ui.pictureShown = true;
      run(c.W, c.H, c.value, c.prah);
      const test::PlaneCopy drawn(state.Data_Prah.data(), state.Data_Prah.data() + PlaneCells);
      rig.ui.pictureShown = false;
      const int renders = rig.ui.renders;
      run(c.W, c.H, c.value, c.prah);
      EXPECT_TRUE(test::sameBits(drawn, state.Data_Prah)) << (batch ? "batch" : "steps");
      EXPECT_EQ(rig.ui.renders, renders);
      EXPECT_EQ(rig.ui.itemIndex(), StagePrah);
    }
  }
}

}  // namespace
}  // namespace merovac

/*
 * Checks which pixels, label and render count follow from selecting a stage. A test writes cells
 * straight into the planes of PipelineState, gives the stage a path and a size, and then calls
 * setItemIndex, which draws into the pipeline's picture. The planes must be filled before the
 * selection, because a later change shows only when the stage is selected again. The result stage
 * instead loads the file named by File_MNC and lays Data_Marks over it.
 */
#include <gtest/gtest.h>

#include "kernels/render.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

class StageDisplay : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Must stay below `dir`, whose path it takes when constructed, and above the two references into
  // its pipeline.
  test::HeadlessRig rig{dir.path().string()};
  PipelineState& state = rig.pipeline.state();
  const Picture& picture = rig.pipeline.picture();

  Bgr shown(int x, int y) const { return pixelColour(picture.buffer(), picture.width(), x, y); }
};

TEST(GreyByte, RoundsHalvesToEvenAndKeepsTheLowEightBits) {
  // 127.5 and 126.5 both go to their even neighbour. 256 and 3e9 are multiples of 256, so their
  // low eight bits are 0, while those of -1 are all ones, giving 255.
  const std::pair<float, int> cases[] = {{127.5f, 128}, {126.5f, 126}, {0.49f, 0}, {255.0f, 255},
                                         {256.0f, 0},   {-1.0f, 255},  {3e9f, 0}};
  for (const auto& [v, grey] : cases) EXPECT_EQ(greyByte(v), grey) << v;
}

TEST_F(StageDisplay, GreyStagesAreDrawnFromTheirPlaneAtTheirSize) {
  const float cells[] = {127.5f, 126.5f, 0.49f, 256.0f};
  for (int x = 0; x < 4; ++x) state.Data_LPF2(x, 1) = cells[x];
  test::presetStage(state, StageLPF2, 4, 3, "grey.bmp");
  rig.ui.setItemIndex(StageLPF2);
  ASSERT_EQ(picture.width(), 4);
  ASSERT_EQ(picture.height(), 3);
  // The 256 wraps to black instead of stopping at white, as greyByte does.
  const int grey[] = {128, 126, 0, 0};
  for (int x = 0; x < 4; ++x) {
    const std::uint8_t g = std::uint8_t(grey[x]);
    EXPECT_EQ(shown(x, 1), (Bgr{g, g, g})) << x;
  }
  EXPECT_EQ(rig.ui.label, "grey.bmp");
  EXPECT_EQ(rig.ui.renders, 1);
}

TEST_F(StageDisplay, ThresholdCodesAreColoured) {
  // Plain values are drawn as grey; the two codes get fill colours of their own.
  const float cells[] = {0.0f, 255.0f, CodeUpper, CodeLower};
  for (int x = 0; x < 4; ++x) state.Data_Prah(x, 0) = cells[x];
  test::presetStage(state, StagePrah, 4, 1);
  rig.ui.setItemIndex(StagePrah);
  EXPECT_EQ(shown(0, 0), (Bgr{0, 0, 0}));
  EXPECT_EQ(shown(1, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(shown(2, 0), UpperFill);
  EXPECT_EQ(shown(3, 0), LowerFill);
}

// Selecting -1 keeps the picture and the label; selecting the stage again draws its plane anew.
TEST_F(StageDisplay, NoneThenTheStageAgainRendersTheNewPlane) {
  test::presetStage(state, StageGrad, 5, 5, "g.bmp");
  rig.ui.setItemIndex(StageGrad);
  state.Data_Grad(2, 2) = 200.0f;
  rig.ui.setItemIndex(-1);
  // The plane already holds 200 here, but the picture still shows the first drawing. Selecting -1
  // raises the render count all the same.
  EXPECT_EQ(shown(2, 2), (Bgr{0, 0, 0}));
  EXPECT_EQ(rig.ui.label, "g.bmp");
  EXPECT_EQ(rig.ui.renders, 2);
  rig.ui.setItemIndex(StageGrad);
  EXPECT_EQ(shown(2, 2), (Bgr{200, 200, 200}));
  EXPECT_EQ(rig.ui.renders, 3);
}

TEST_F(StageDisplay, StageWithoutAResultEmptiesThePictureAndTheLabel) {
  test::presetStage(state, StageLPF1, 5, 5, "a.bmp");
  rig.ui.setItemIndex(StageLPF1);
  // LPF2 was given neither path nor size. The LPF1 picture must not stay on show under it, and
  // emptying counts as a render.
  rig.ui.setItemIndex(StageLPF2);
  EXPECT_TRUE(picture.empty());
  EXPECT_EQ(picture.width(), 0);
  EXPECT_EQ(rig.ui.label, "");
  EXPECT_EQ(rig.ui.renders, 2);
}

TEST_F(StageDisplay, ResultStagePaintsTheMarksRedOverThePictureFile) {
  // Blue grows with x up to 180 and green with y up to 160, so no two pixels are alike and a
  // shifted or swapped drawing would be noticed.
  test::TestPicture file(7, 5);
  file.fill([](int x, int y, std::uint8_t* px) {
    px[0] = std::uint8_t(x * 30);
    px[1] = std::uint8_t(y * 40);
    px[2] = 9;
  });
  state.File_MNC = dir.writeBmp("result.bmp", file);
  state.Data_Marks(3, 2) = 1;
  rig.ui.setItemIndex(StageMNC);
  ASSERT_EQ(picture.width(), 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const std::uint8_t* own = file.pixel(x, y);
      const Bgr expected = x == 3 && y == 2 ? MarkColour : Bgr{own[0], own[1], own[2]};
      ASSERT_EQ(shown(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(rig.ui.label, state.File_MNC);
}

TEST_F(StageDisplay, PixelsBeyondTheMarkPlaneStayUnmarked) {
  state.File_MNC = dir.writeBmp("wide.bmp", test::TestPicture(1700, 2));
  // Marks fill the whole plane, whose last column is x = 1600, so any column beyond it that turned
  // red would have been looked up outside the plane.
  std::fill_n(state.Data_Marks.data(), PlaneCells, std::uint8_t{1});
  rig.ui.setItemIndex(StageMNC);
  EXPECT_EQ(shown(1600, 1), MarkColour);
  // Black is the file's own colour, since a TestPicture starts with zeroed bytes.
  for (int x = 1601; x < 1700; ++x) ASSERT_EQ(shown(x, 0), (Bgr{0, 0, 0})) << x;
}

TEST_F(StageDisplay, UnreadableResultFileEndsTheDisplayWithTheLoadersError) {
  // Something is shown first, so that the label and the count of 1 can prove the failed selection
  // changed neither.
  test::presetStage(state, StageLPF1, 5, 5, "a.bmp");
  rig.ui.setItemIndex(StageLPF1);
  state.File_MNC = dir.file("gone.bmp");
  EXPECT_EQ(test::errorOf([&] { rig.ui.setItemIndex(StageMNC); }),
            "Unable to open file \"" + dir.file("gone.bmp") + "\"");
  EXPECT_EQ(rig.ui.label, "a.bmp");
  EXPECT_EQ(rig.ui.renders, 1);
}

}  // namespace
}  // namespace merovac

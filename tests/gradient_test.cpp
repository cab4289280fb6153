/*
 * Drives the pipeline's gradient step on a prepared first low-pass plane and checks the plane it
 * leaves. Each test fills Data_LPF1, calls presetStage for that stage and only then runs
 * gradient(). The outcome is held against the reference filters or magnitudes worked out by hand,
 * together with the file name, the stage size and the stage selector.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/reference_filters.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using Gradient = test::PipelineTest;

// The reference: the forward differences and the rescaling written out over the picture.
TEST_F(Gradient, EqualsThePlainGradientAndRescaleBitForBitWithinItsRanges) {
  constexpr int W = 100, H = 100;
  test::fillWindowAtRandom(state.Data_LPF1, W, H, 3);
  test::presetStage(state, StageLPF1, W, H, "noise.bmp");
  state.Data_Grad(97, 50) = 9.0f;  // left from an earlier picture
  rig.pipeline.gradient();

  test::PlaneCopy expected(PlaneCells, 0.0f);
  reference::gradientMagnitude(state.Data_LPF1.data(), W, H, expected.data());
  reference::NormalizePlane(expected.data(), W, H);
  EXPECT_TRUE(test::sameBits(expected, state.Data_Grad));

  const TStagePlane& G = state.Data_Grad;
  EXPECT_EQ(*std::max_element(G.data(), G.data() + PlaneCells), 255.0f);
  // Column and row 95 = W - 5 lie just past the last cell the gradient writes, 94 = W - 6, so they
  // must stay zero.
  for (int i = 0; i < W; ++i) {
    EXPECT_EQ(G(95, i), 0.0f);
    EXPECT_EQ(G(i, 95), 0.0f);
  }
  EXPECT_NE(G(94, 94), 0.0f);
  EXPECT_EQ(state.File_Grad, "noise.bmp");
  EXPECT_EQ(state.StageSize[StageGrad], (TStageSize{W, H}));
  EXPECT_EQ(rig.ui.itemIndex(), StageGrad);
  EXPECT_EQ(rig.ui.label, "noise.bmp");
}

// F(50, 50) = 0 with 3 to its right and 4 below: that cell's magnitude is 5 / sqrt(2). The
// largest magnitude, 4 at (50, 51) (differences -4 and -4), becomes 255.
TEST_F(Gradient, ThreeFourFiveCellIsFiveOverRootTwoBeforeTheRescaling) {
  state.Data_LPF1(51, 50) = 3.0f;
  state.Data_LPF1(50, 51) = 4.0f;
  test::presetStage(state, StageLPF1, 100, 100);
  rig.pipeline.gradient();

  const float cell = float(double(5.0f) / 1.4142135623730951);
  EXPECT_NEAR(cell, 3.5355339, 1e-7);
  const float largest = float(double(std::sqrt(32.0f)) / 1.4142135623730951);
  EXPECT_EQ(state.Data_Grad(50, 51), 255.0f);
  // The minimum is 0, so the cell becomes 3.5355 / 4 * 255, about 225.4; comparing bits also pins
  // the order of the float operations.
  EXPECT_EQ(test::bitsOf(state.Data_Grad(50, 50)), test::bitsOf((cell - 0.0f) / largest * 255.0f));
  EXPECT_EQ(state.Data_Grad(50, 49), 0.0f);
}

TEST_F(Gradient, BatchModeLeavesTheSelectorAlone) {
  state.Data_LPF1(51, 50) = 3.0f;
  test::presetStage(state, StageLPF1, 100, 100);
  state.BatchMode = true;
  rig.pipeline.gradient();
  EXPECT_EQ(rig.ui.itemIndex(), -1);
  EXPECT_EQ(rig.ui.renders, 0);
  // This cell differs by -3 both ways, magnitude 3, against 3 / sqrt(2) at its neighbours, so it
  // is the maximum.
  EXPECT_EQ(state.Data_Grad(51, 50), 255.0f);
}

}  // namespace
}  // namespace merovac

/*
 * Runs lowPassFilter2 on a gradient plane and compares its output bit for bit with values worked
 * out here. The tests fill Data_Grad, preset the gradient stage, run the filter and read
 * Data_LPF2. A single bright cell makes the kernel itself visible in the output; random cells are
 * checked against a plain convolution followed by a rescale.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernels/gauss_kernel.hpp"
#include "tests/reference_filters.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using LowPassFilter2 = test::PipelineTest;

TEST_F(LowPassFilter2, SingleBrightCellSpreadsAsTheKernelAndIsRescaled) {
  state.Data_Grad(50, 50) = 255.0f;
  test::presetStage(state, StageGrad, 100, 100, "dot.bmp");
  rig.pipeline.lowPassFilter2();

  const TKernel9 K = GaussKernel(1.0);
  const float max = K(0, 0) * 255.0f;
  const TStagePlane& L = state.Data_LPF2;
  for (int x = 0; x < PlaneSize; ++x)
    for (int y = 0; y < PlaneSize; ++y) {
      const int u = x - 50, v = y - 50;
      if (std::abs(u) <= 4 && std::abs(v) <= 4) {
        // The cell at offset (u, v) sees the bright one at (-u, -v), so this counts on equal
        // weights at both.
        const float before = K(u, v) * 255.0f;
        ASSERT_EQ(test::bitsOf(L(x, y)), test::bitsOf((before - 0.0f) / max * 255.0f)) << u << "," << v;
      } else {
        ASSERT_EQ(L(x, y), 0.0f) << x << "," << y;
      }
    }
  EXPECT_EQ(L(50, 50), 255.0f);
  EXPECT_EQ(state.File_LPF2, "dot.bmp");
  EXPECT_EQ(state.StageSize[StageLPF2], (TStageSize{100, 100}));
  EXPECT_EQ(rig.ui.itemIndex(), StageLPF2);
}

// The reference: the 81 terms added with the row offset outer and the column offset inner.
TEST_F(LowPassFilter2, EqualsThePlainConvolutionAndRescaleBitForBit) {
  constexpr int W = 100, H = 100;
  test::fillWindowAtRandom(state.Data_Grad, W, H, 11);
  state.Data_LPF2(2, 2) = 7.0f;  // left from an earlier run
  test::presetStage(state, StageGrad, W, H);
  rig.ui.lpf2 = 2.75;
  state.BatchMode = true;
  rig.pipeline.lowPassFilter2();

  const TKernel9 K = GaussKernel(2.75);
  test::PlaneCopy expected(PlaneCells, 0.0f);
  // The kernel reaches 4 cells each way, so x and y run over 4..95; the border keeps its initial 0
  // up to the rescale.
  for (int y = 4; y <= H - 5; ++y)
    for (int x = 4; x <= W - 5; ++x) {
      float acc = 0.0f;
      for (int v = -4; v <= 4; ++v)
        for (int u = -4; u <= 4; ++u) {
          const float product = K(u, v) * state.Data_Grad(x + u, y + v);
          // Float sums depend on the order of the terms, so reordering these loops can change the
          // last bits.
          acc = product + acc;
        }
      expected[TStagePlane::index(x, y)] = acc;
    }
  reference::NormalizePlane(expected.data(), W, H);
  EXPECT_TRUE(test::sameBits(expected, state.Data_LPF2));
  EXPECT_EQ(rig.ui.itemIndex(), -1);
}

}  // namespace
}  // namespace merovac

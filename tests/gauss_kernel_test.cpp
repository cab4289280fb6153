#include "kernels/gauss_kernel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/test_support.hpp"

namespace merovac {
namespace {

struct KernelReference {
  double c;
  double centre, axis, diagonal, corner;
  friend void PrintTo(const KernelReference& r, std::ostream* os) { *os << "c=" << r.c; }
};

class GaussKernelReference : public ::testing::TestWithParam<KernelReference> {};

TEST_P(GaussKernelReference, MatchesTheReferenceWeightsToSixDecimals) {
  const KernelReference ref = GetParam();
  const TKernel9 k = GaussKernel(ref.c);
  EXPECT_NEAR(k(0, 0), ref.centre, 5e-7) << "c=" << ref.c;
  EXPECT_NEAR(k(0, 1), ref.axis, 5e-7) << "c=" << ref.c;
  EXPECT_NEAR(k(1, 1), ref.diagonal, 5e-7) << "c=" << ref.c;
  EXPECT_NEAR(k(4, 4), ref.corner, 5e-7) << "c=" << ref.c;
}

INSTANTIATE_TEST_SUITE_P(Table, GaussKernelReference,
                         ::testing::Values(KernelReference{1, 0.318244, 0.117076, 0.043070, 0},
                                           KernelReference{2, 0.159156, 0.096533, 0.058550, 0},
                                           KernelReference{999, 0.012511, 0.012499, 0.012486,
                                                           0.012117},
                                           KernelReference{0.01, 1, 0, 0, 0}));

// The bits of some weights, pinned: a change of the exponential's precision, of the rounding
// to float or of the order of the float sum moves at least one of them by an ulp.
TEST(GaussKernel, WeightsKeepTheirBits) {
  const struct {
    double c;
    std::uint32_t centre, axis, diagonal, knight, corner;  // (0,0) (0,1) (1,1) (2,3) (4,4)
  } cases[] = {
      {0.37, 0x3F470AE8, 0x3D557353, 0x3B64E6BD, 0x25F6E080, 0x00E8DBB8},  // corner subnormal
      {1.0, 0x3EA2F0E8, 0x3DEFC548, 0x3D3069D2, 0x35411872, 0x279134EF},
      {2.0, 0x3E22F9C2, 0x3DC5B30D, 0x3D6FD24F, 0x397AE78C, 0x3299D9E6},
      {10.5, 0x3D08EEAC, 0x3CF8FC5C, 0x3CE25DF6, 0x3C1ECE70, 0x3AD0037C},
      {999.0, 0x3C4CFB7D, 0x3C4CC6FC, 0x3C4C9289, 0x3C4A550C, 0x3C46853A},
  };
  for (const auto& c : cases) {
    const TKernel9 k = GaussKernel(c.c);
    EXPECT_EQ(test::bitsOf(k(0, 0)), c.centre) << "c=" << c.c;
    EXPECT_EQ(test::bitsOf(k(0, 1)), c.axis) << "c=" << c.c;
    EXPECT_EQ(test::bitsOf(k(1, 1)), c.diagonal) << "c=" << c.c;
    EXPECT_EQ(test::bitsOf(k(2, 3)), c.knight) << "c=" << c.c;
    EXPECT_EQ(test::bitsOf(k(4, 4)), c.corner) << "c=" << c.c;
  }
}

// The centre's weight before normalisation is exp(0) = 1, so after it the centre is 1 / S for
// the float sum S by which every weight was divided: w * S gives back the rounded exponential.
TEST(GaussKernel, EveryWeightIsItsExponentialOverTheCentresSum) {
  for (double c : {0.37, 1.0, 2.0, 10.5, 999.0}) {
    const TKernel9 k = GaussKernel(c);
    const float sum = 1.0f / k(0, 0);
    for (int i = -4; i <= 4; ++i) {
      for (int j = -4; j <= 4; ++j) {
        const float exponential = float(std::exp(-double(i * i + j * j) / c));
        EXPECT_NEAR(k(i, j) * sum, exponential, exponential * 1e-6f)
            << "c=" << c << " i=" << i << " j=" << j;
      }
    }
  }
}

TEST(GaussKernel, ReferenceSumsBeforeNormalisation) {
  // The centre weight is 1 before normalisation, so the sum is 1 / K[0][0].
  EXPECT_NEAR(1.0 / GaussKernel(1).w[40], 3.142241, 2e-6);
  EXPECT_NEAR(1.0 / GaussKernel(999).w[40], 79.928825, 5e-5);
}

TEST(GaussKernel, SmallestParameterKeepsTheSubnormalNeighbours) {
  const TKernel9 k = GaussKernel(0.01);
  EXPECT_EQ(k(0, 0), 1.0f);
  const float nearest = float(std::exp(-100.0));
  EXPECT_TRUE(std::fpclassify(nearest) == FP_SUBNORMAL);
  for (auto [i, j] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}}) EXPECT_EQ(k(i, j), nearest);
  int zeros = 0;
  for (float w : k.w) zeros += w == 0.0f ? 1 : 0;
  EXPECT_EQ(zeros, 76);
}

TEST(GaussKernel, LargestParameterIsNearlyAnAverage) {
  for (float w : GaussKernel(999).w) {
    EXPECT_GT(w, 0.0121f);
    EXPECT_LT(w, 0.0126f);
  }
}

TEST(GaussKernel, IsExactlySymmetric) {
  for (double c : {0.01, 0.5, 1.0, 3.3, 47.0, 999.0}) {
    const TKernel9 k = GaussKernel(c);
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j) {
        const auto b = test::bitsOf(k(i, j));
        ASSERT_EQ(b, test::bitsOf(k(j, i)));
        ASSERT_EQ(b, test::bitsOf(k(-i, j)));
        ASSERT_EQ(b, test::bitsOf(k(i, -j)));
      }
  }
}

}  // namespace
}  // namespace merovac

#include "kernels/gauss_kernel.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

// The weights before normalisation, recomputed with the same double exp, so that the
// normalisation by the float sum is checked bit for bit.
TEST(GaussKernel, EachWeightIsTheRoundedExponentialDividedByTheFloatSum) {
  for (double c : {0.01, 0.37, 1.0, 2.0, 10.5, 999.0}) {
    float raw[9][9];
    float sum = 0.0f;
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j) {
        raw[i + 4][j + 4] = float(std::exp(double(-(i * i) - (j * j)) / c));
        sum = sum + raw[i + 4][j + 4];
      }
    const TKernel9 k = GaussKernel(c);
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j)
        ASSERT_EQ(test::bitsOf(k(i, j)), test::bitsOf(raw[i + 4][j + 4] / sum))
            << "c=" << c << " i=" << i << " j=" << j;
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

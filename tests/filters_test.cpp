#include "kernels/filters.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kernels/filter_kernels.hpp"
#include "tests/reference_filters.hpp"
#include "tests/reference_render.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using test::errorOf;
using test::onEveryPath;

// The first cell where two planes differ in their bits, or "" if none.
std::string firstDifference(const TStagePlane& expected, const TStagePlane& actual) {
  for (int x = 0; x < PlaneSize; ++x) {
    for (int y = 0; y < PlaneSize; ++y) {
      if (std::bit_cast<std::uint32_t>(expected(x, y)) ==
          std::bit_cast<std::uint32_t>(actual(x, y)))
        continue;
      std::ostringstream text;
      text << "(" << x << ", " << y << "): expected " << std::hexfloat << expected(x, y) << ", got "
           << actual(x, y);
      return text.str();
    }
  }
  return "";
}

// The rescaling's scan over columns 4..xLast, rows 4..yLast, cell by cell.
PlaneScan plainScan(const TStagePlane& P, int xLast, int yLast) {
  PlaneScan scan;
  for (int y = 4; y <= yLast; ++y)
    for (int x = 4; x <= xLast; ++x) {
      const float v = P(x, y);
      if (v >= scan.max) scan.max = v;
      if (v <= scan.min) scan.min = v;
      scan.nan = scan.nan || std::isnan(v);
    }
  return scan;
}

// Equal zeros of either sign are alike here: the rescaling tells them apart on the plane.
void expectSameScan(const PlaneScan& expected, const PlaneScan& actual, const char* what) {
  EXPECT_EQ(expected.max, actual.max) << what;
  EXPECT_EQ(expected.min, actual.min) << what;
  EXPECT_EQ(expected.nan, actual.nan) << what;
}

void copyPlane(const TStagePlane& from, TStagePlane& to) {
  std::memcpy(to.data(), from.data(), PlaneCells * sizeof(float));
}

struct ChainCase {
  int W, H;
  double c1, c2;
  friend void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.W << "x" << c.H << " c=" << c.c1 << "," << c.c2;
  }
};

// Random pictures through the filters in chain order; at each filter the fast paths get the
// oracle's input and must give its output bit for bit over the whole plane (so also no cell
// written outside the filter's range).
class FiltersEqualTheOracle : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FiltersEqualTheOracle, OnEveryPathBitForBit) {
  const int W = GetParam().W, H = GetParam().H;
  std::mt19937 random(unsigned(W * 7919 + H));
  Plane<std::uint8_t> green;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) green(x, y) = std::uint8_t(random());
  const TKernel9 K1 = GaussKernel(GetParam().c1);
  const TKernel9 K2 = GaussKernel(GetParam().c2);

  TStagePlane lpf1, grad, lpf2, normalized, actual;
  reference::convolve9x9(green.data(), W, H, K1, lpf1.data());
  reference::gradientMagnitude(lpf1.data(), W, H, grad.data());
  copyPlane(grad, normalized);
  reference::NormalizePlane(normalized.data(), W, H);
  reference::convolve9x9(normalized.data(), W, H, K2, lpf2.data());

  onEveryPath([&] {
    actual.zero();
    convolve9x9(green.data(), W, H, K1, actual.data());
    EXPECT_EQ(firstDifference(lpf1, actual), "") << "byte convolution";

    actual.zero();
    const PlaneScan gradientScan = gradientMagnitude(lpf1.data(), W, H, actual.data());
    EXPECT_EQ(firstDifference(grad, actual), "") << "gradient";
    expectSameScan(plainScan(grad, W - 6, H - 6), gradientScan, "gradient");

    copyPlane(grad, actual);
    NormalizePlane(actual.data(), W, H);
    EXPECT_EQ(firstDifference(normalized, actual), "") << "rescaling";

    actual.zero();
    convolve9x9(normalized.data(), W, H, K2, actual.data());
    EXPECT_EQ(firstDifference(lpf2, actual), "") << "float convolution";
  });
}

std::vector<ChainCase> chainCases() {
  std::vector<ChainCase> cases = {
      {100, 100, 0.01, 999}, {1600, 1600, 1, 1}, {101, 1599, 999, 0.01}, {1599, 117, 2.5, 3.75}};
  std::mt19937 random(11);
  std::uniform_int_distribution<int> side(100, 1600);
  // c spread evenly over its decades, 0.01 to 999.
  std::uniform_real_distribution<double> decade(-2.0, std::log10(999.0));
  for (int i = 0; i < 4; ++i) {
    const int W = side(random), H = side(random) / 2 * 2 + 1;
    cases.push_back({W, H, std::pow(10.0, decade(random)), std::pow(10.0, decade(random))});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, FiltersEqualTheOracle, ::testing::ValuesIn(chainCases()));

// Planes that only a hand-made input holds: signed zeros, negative values, values above
// 255, infinities and NaN. Each plane is rescaled by the oracle and by every path: the same
// error (or none) and the same bits afterwards, also in the cells rescaled before an error.
struct RescaleCase {
  const char* name;
  void (*draw)(TStagePlane& P, int W, int H, std::mt19937& random);
  const char* error;  // the oracle's, checked so that each case shows what it is about
};

void drawNoise(TStagePlane& P, int W, int H, std::mt19937& random, float low, float high) {
  std::uniform_real_distribution<float> value(low, high);
  for (int x = 4; x <= W - 5; ++x)
    for (int y = 4; y <= H - 5; ++y) P(x, y) = value(random);
}

void sprinkleZeros(TStagePlane& P, int W, int H, std::mt19937& random) {
  std::uniform_int_distribution<int> column(4, W - 5), row(4, H - 5);
  for (int i = 0; i < 200; ++i) P(column(random), row(random)) = (i % 2 ? -0.0f : 0.0f);
}

const RescaleCase rescaleCases[] = {
    {"signed zeros among positive values: the last zero in scan order is the minimum",
     [](TStagePlane& P, int W, int H, std::mt19937& r) {
       drawNoise(P, W, H, r, 1.0f, 300.0f);
       sprinkleZeros(P, W, H, r);
       P(W - 5, H - 6) = -0.0f;
       P(5, H - 5) = -0.0f;
     },
     nullptr},
    {"signed zeros among negative values: the last zero in scan order is the maximum",
     [](TStagePlane& P, int W, int H, std::mt19937& r) {
       drawNoise(P, W, H, r, -50.0f, -1.0f);
       sprinkleZeros(P, W, H, r);
       P(4, H - 5) = -0.0f;
     },
     nullptr},
    {"negative values only: the maximum keeps its starting zero",
     [](TStagePlane& P, int W, int H, std::mt19937& r) { drawNoise(P, W, H, r, -9.0f, -2.0f); },
     nullptr},
    {"values above 255 only: the minimum keeps its starting 255",
     [](TStagePlane& P, int W, int H, std::mt19937& r) { drawNoise(P, W, H, r, 256.0f, 1e6f); },
     nullptr},
    {"all zero: 0 / 0 at the first cell", [](TStagePlane&, int, int, std::mt19937&) {},
     "Invalid floating point operation"},
    {"all equal: 0 / 0 at the first cell",
     [](TStagePlane& P, int W, int H, std::mt19937& r) { drawNoise(P, W, H, r, 7.5f, 7.5f); },
     "Invalid floating point operation"},
    {"all equal but a NaN first cell: NaN / 0",
     [](TStagePlane& P, int W, int H, std::mt19937& r) {
       drawNoise(P, W, H, r, 7.5f, 7.5f);
       P(4, 4) = std::numeric_limits<float>::quiet_NaN();
     },
     "Division by zero"},
    {"a NaN cell: the cells before it in scan order are rescaled",
     [](TStagePlane& P, int W, int H, std::mt19937& r) {
       drawNoise(P, W, H, r, 0.0f, 255.0f);
       P(W / 2, H / 2) = std::numeric_limits<float>::quiet_NaN();
     },
     "Invalid floating point operation"},
    {"an infinite cell: finite cells become 0 up to inf / inf",
     [](TStagePlane& P, int W, int H, std::mt19937& r) {
       drawNoise(P, W, H, r, 0.0f, 255.0f);
       P(W - 7, H / 3) = std::numeric_limits<float>::infinity();
     },
     "Invalid floating point operation"},
    {"a range beyond the float range",
     [](TStagePlane& P, int W, int H, std::mt19937& r) { drawNoise(P, W, H, r, -3e38f, 3e38f); },
     "Invalid floating point operation"},
};

TEST(NormalizePlane, KeepsTheScanOrderRulesAndErrorsOnEveryPath) {
  std::mt19937 random(5);
  for (const RescaleCase& c : rescaleCases) {
    SCOPED_TRACE(c.name);
    for (const std::pair<int, int>& size : {std::pair{100, 100}, {331, 207}}) {
      const int W = size.first, H = size.second;
      TStagePlane original, expected, actual;
      c.draw(original, W, H, random);
      copyPlane(original, expected);
      const std::string error = errorOf([&] { reference::NormalizePlane(expected.data(), W, H); });
      EXPECT_EQ(error, c.error ? c.error : "<no error>");
      // The picture drawn in the same pass is the rescaled plane's; an error leaves it be.
      const std::vector<std::uint8_t> untouched(std::size_t(W) * H * 3, 7);
      std::vector<std::uint8_t> drawn = untouched;
      if (!c.error) reference::renderGrey(expected.data(), W, H, drawn.data());
      onEveryPath([&] {
        copyPlane(original, actual);
        EXPECT_EQ(errorOf([&] { NormalizePlane(actual.data(), W, H); }), error);
        EXPECT_EQ(firstDifference(expected, actual), "");
        // The scan handed in, as the filters make it while they write, changes nothing.
        copyPlane(original, actual);
        const PlaneScan scanned = plainScan(original, W - 5, H - 5);
        std::vector<std::uint8_t> picture = untouched;
        EXPECT_EQ(errorOf([&] { NormalizePlane(actual.data(), W, H, picture.data(), &scanned); }),
                  error);
        EXPECT_EQ(firstDifference(expected, actual), "") << "with the picture";
        EXPECT_TRUE(picture == drawn);
      });
    }
  }
}

// Pipelines may run side by side on several threads: filters called at the same time share
// the worker threads or do without them, and each gets its own result.
TEST(Convolve9x9, CallersOnSeveralThreadsAtOnceEachGetTheOracleResult) {
  constexpr int W = 700, H = 900;
  std::mt19937 random(17);
  Plane<std::uint8_t> green;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) green(x, y) = std::uint8_t(random());
  const TKernel9 K = GaussKernel(1.5);
  TStagePlane expected;
  reference::convolve9x9(green.data(), W, H, K, expected.data());

  setFilterThreads(3);
  std::vector<TStagePlane> results(4);
  {
    std::vector<std::jthread> callers;
    for (TStagePlane& result : results)
      callers.emplace_back([&] {
        for (int run = 0; run < 3; ++run) convolve9x9(green.data(), W, H, K, result.data());
      });
  }
  setFilterThreads(0);
  for (const TStagePlane& result : results) EXPECT_EQ(firstDifference(expected, result), "");
}

TEST(Convolve9x9, RefusesAKernelThatIsNotMirrorSymmetric) {
  TKernel9 K = GaussKernel(1.0);
  K(-1, 2) = 0.5f;
  Plane<std::uint8_t> in;
  TStagePlane out;
  EXPECT_THROW(convolve9x9(in.data(), 100, 100, K, out.data()), std::invalid_argument);
}

// The gradient multiplies by 1 / sqrt(2) instead of dividing by sqrt(2): the same float
// for every magnitude there can be (all non-negative floats, infinity included).
TEST(GradientScale, MultiplyingByTheInverseRoundsLikeTheDivisionForEveryFloat) {
  constexpr std::uint32_t last = 0x7f800000u;  // +infinity
  constexpr int parts = 4;
  std::atomic<std::uint32_t> mismatches = 0;
  {
    std::vector<std::jthread> threads;
    for (int part = 0; part < parts; ++part)
      threads.emplace_back([&, part] {
        std::uint32_t found = 0;
        const std::uint32_t begin = std::uint32_t(std::uint64_t{last + 1} * part / parts);
        const std::uint32_t end = std::uint32_t(std::uint64_t{last + 1} * (part + 1) / parts);
        for (std::uint32_t bits = begin; bits < end; ++bits) {
          const double m = std::bit_cast<float>(bits);
          found += float(m * filter_kernels::InverseSqrt2) != float(m / 1.4142135623730951);
        }
        mismatches += found;
      });
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace merovac

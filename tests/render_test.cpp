// The loops between the planes and the picture against the plain loops in reading order, byte
// for byte, on random planes and pictures of random sizes, on every instruction set, on one
// thread and on three.

#include "kernels/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "chain/fit_line.hpp"
#include "kernels/filters.hpp"
#include "kernels/render_cells.hpp"
#include "tests/reference_render.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using Size = std::pair<int, int>;

// The smallest and largest pictures, odd sizes and sizes that are no multiple of the tiles,
// then random ones.
std::vector<Size> sizes() {
  std::vector<Size> all{{100, 100}, {1600, 1600}, {101, 1599}, {1599, 103}, {777, 129}};
  std::mt19937 random(11);
  std::uniform_int_distribution<int> side(100, 1600);
  for (int i = 0; i < 6; ++i) all.push_back({side(random), side(random)});
  return all;
}

// Cell values of every kind a plane can hold: grey levels, halves, the two codes, and any
// bit pattern (negative, huge, subnormal, infinite, NaN).
float randomCell(std::mt19937& random) {
  switch (random() % 6) {
    case 0:
      return float(random() % 256);
    case 1:
      return float(random() % 256) + 0.5f;
    case 2:
      return std::uniform_real_distribution<float>(-300.0f, 300.0f)(random);
    case 3:
      return random() % 2 ? CodeUpper : CodeLower;
    case 4:
      return std::bit_cast<float>(std::uint32_t(random()));
    default:
      return std::ldexp(float(int(random() % 2001) - 1000), int(random() % 40));
  }
}

// The cells of a W x H picture.
void fillPlane(TStagePlane& plane, int W, int H, std::mt19937& random) {
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) plane(x, y) = randomCell(random);
}

// Pixels mostly grey, many exactly blue or green, some one byte away from them.
std::vector<std::uint8_t> randomPicture(int W, int H, std::mt19937& random) {
  std::vector<std::uint8_t> bgr(std::size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint8_t g = std::uint8_t(random());
      Bgr colour{g, g, g};
      switch (random() % 8) {
        case 0:
          colour = UpperFill;
          break;
        case 1:
          colour = LowerFill;
          break;
        case 2:
          colour = random() % 2 ? Bgr{255, 0, 1} : Bgr{0, 255, 1};
          break;
        case 3:
          colour = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
          break;
        default:
          break;
      }
      setPixel(bgr.data(), W, x, y, colour);
    }
  return bgr;
}

class Render : public ::testing::Test {
 protected:
  std::mt19937 random{3};
  TStagePlane input;
  TStagePlane expected;
  TStagePlane actual;

  // The same random bits in every cell of both output planes.
  void fillOutputs() {
    std::generate_n(expected.data(), PlaneCells,
                    [&] { return std::bit_cast<float>(std::uint32_t(random())); });
    std::copy_n(expected.data(), PlaneCells, actual.data());
  }
  bool samePlanes() const {
    return std::memcmp(expected.data(), actual.data(), PlaneCells * sizeof(float)) == 0;
  }
  void TearDown() override { setFilterThreads(0); }
};

using test::onEveryPath;

// The rendering's and the edge lines' vector loops follow the filters' instruction set: on
// Portable the plain loops run whole, so the comparisons below check them too.
TEST(RenderLoops, FollowTheFiltersInstructionSet) {
  onEveryPath([] {
    EXPECT_EQ(render_cells::vectorLoops() == nullptr, filterIsa() == FilterIsa::Portable);
  });
}

TEST_F(Render, ThresholdWindowEqualsThePlainLoop) {
  for (const auto& [W, H] : sizes()) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    fillPlane(input, W, H, random);
    const float c = float(random() % 256);
    onEveryPath([&] {
      fillOutputs();
      reference::thresholdWindow(input.data(), W, H, c, expected.data());
      thresholdWindow(input.data(), W, H, c, actual.data());
      ASSERT_TRUE(samePlanes());
    });
  }
}

TEST_F(Render, GreyAndCodedRenderingEqualThePlainLoops) {
  using RenderFunction = void (*)(const float*, int, int, std::uint8_t*);
  const std::pair<RenderFunction, RenderFunction> renderers[] = {
      {reference::renderGrey, renderGrey}, {reference::renderWithCodes, renderWithCodes}};
  for (const auto& [W, H] : sizes()) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    fillPlane(input, W, H, random);
    for (const auto& [plain, fast] : renderers) {
      std::vector<std::uint8_t> want = randomPicture(W, H, random);
      plain(input.data(), W, H, want.data());
      onEveryPath([&] {
        std::vector<std::uint8_t> got(want.size(), 7);
        fast(input.data(), W, H, got.data());
        ASSERT_TRUE(want == got);
      });
    }
  }
}

TEST_F(Render, ReadBackEqualsThePlainLoop) {
  for (const auto& [W, H] : sizes()) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    const std::vector<std::uint8_t> picture = randomPicture(W, H, random);
    onEveryPath([&] {
      fillOutputs();
      reference::readBackCodes(picture.data(), W, H, expected.data());
      readBackCodes(picture.data(), W, H, actual.data());
      ASSERT_TRUE(samePlanes());
    });
  }
}

// Marks are sparse, of any non-zero value; the widest picture reaches beyond the mark plane.
TEST_F(Render, MarksAndGreenEqualThePlainLoops) {
  std::vector<Size> all = sizes();
  all.push_back({1700, 120});
  for (const auto& [W, H] : all) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    TMarkPlane marks;
    for (int i = 0; i < 5000; ++i)
      marks(int(random() % PlaneSize), int(random() % PlaneSize)) =
          std::uint8_t(1 + random() % 255);
    const std::vector<std::uint8_t> picture = randomPicture(W, H, random);
    std::vector<std::uint8_t> want = picture;
    reference::paintMarks(marks.data(), W, H, want.data());
    TMarkPlane greenWant;
    if (W <= 1600) reference::readGreen(want.data(), W, H, greenWant.data());
    onEveryPath([&] {
      std::vector<std::uint8_t> got = picture;
      paintMarks(marks.data(), W, H, got.data());
      ASSERT_TRUE(want == got);
      if (W > 1600) return;
      TMarkPlane greenGot;
      readGreen(got.data(), W, H, greenGot.data());
      ASSERT_EQ(std::memcmp(greenWant.data(), greenGot.data(), PlaneCells), 0);
    });
  }
}

// Column order gives the points of reading order, and so the same fit; the threads' lists
// joined give exactly the list of one thread.
TEST_F(Render, BandsHoldThePointsOfReadingOrderAndFitTheSameLines) {
  for (const auto& [W, H] : sizes()) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    fillPlane(input, W, H, random);
    BandPoints upper, lower;
    setFilterThreads(3);
    collectBands(input.data(), W, H, upper, lower);
    setFilterThreads(1);
    BandPoints upperAlone, lowerAlone;
    collectBands(input.data(), W, H, upperAlone, lowerAlone);
    ASSERT_EQ(upper.xs, upperAlone.xs);
    ASSERT_EQ(upper.ys, upperAlone.ys);
    ASSERT_EQ(lower.xs, lowerAlone.xs);
    ASSERT_EQ(lower.ys, lowerAlone.ys);
    for (const auto& [code, band] : {std::pair{CodeUpper, &upper}, {CodeLower, &lower}}) {
      std::vector<std::int32_t> xs, ys;
      reference::collectBand(input.data(), W, H, code, xs, ys);
      std::vector<std::pair<int, int>> want, got;
      for (std::size_t i = 0; i < xs.size(); ++i) want.push_back({ys[i], xs[i]});
      for (int i = 0; i < band->count(); ++i) got.push_back({band->ys[i], band->xs[i]});
      std::sort(got.begin(), got.end());
      ASSERT_EQ(want, got);
      const std::optional<FittedLine> wantLine = FitLine(xs, ys);
      const std::optional<FittedLine> gotLine = FitLine(band->xs, band->ys);
      ASSERT_TRUE(wantLine && gotLine);
      EXPECT_EQ(test::bitsOf(wantLine->a), test::bitsOf(gotLine->a));
      EXPECT_EQ(test::bitsOf(wantLine->b), test::bitsOf(gotLine->b));
    }
  }
}

}  // namespace
}  // namespace merovac

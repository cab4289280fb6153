#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <utility>

#include "chain/flood_fill.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

constexpr Bgr White{255, 255, 255};
constexpr Bgr Black{0, 0, 0};

Picture pictureOf(int W, int H, const std::function<Bgr(int x, int y)>& colour) {
  std::vector<std::uint8_t> bgr(std::size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPixel(bgr.data(), W, x, y, colour(x, y));
  Picture p;
  p.assign(W, H, std::move(bgr));
  return p;
}

// The reference: a breadth-first fill over the four neighbours.
void referenceFill(Picture& p, int sx, int sy, Bgr fill) {
  const int W = p.width(), H = p.height();
  std::uint8_t* bgr = p.buffer();
  const Bgr target = pixelColour(bgr, W, sx, sy);
  // Without this return a fill colour equal to the target would leave every painted cell still
  // matching, and the queue would never run dry.
  if (target == fill) return;
  std::queue<std::pair<int, int>> open;
  open.push({sx, sy});
  setPixel(bgr, W, sx, sy, fill);
  while (!open.empty()) {
    const auto [x, y] = open.front();
    open.pop();
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || ny < 0 || nx >= W || ny >= H || !(pixelColour(bgr, W, nx, ny) == target)) continue;
      // Painted when queued, not when taken out, so that a cell with several open neighbours
      // enters the queue only once.
      setPixel(bgr, W, nx, ny, fill);
      open.push({nx, ny});
    }
  }
}

bool samePixels(const Picture& a, const Picture& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.buffer(), a.buffer() + a.bufferSize(), b.buffer());
}

TEST(FloodFill, MatchesTheFourNeighbourReferenceOnRandomPictures) {
  std::mt19937 random(17);
  for (const double whiteShare : {0.45, 0.6, 0.75}) {
    std::bernoulli_distribution white(whiteShare);
    Picture filled = pictureOf(173, 121, [&](int, int) { return white(random) ? White : Black; });
    Picture expected = filled;
    // The fills build on each other: the second and third start from a picture that already holds
    // the earlier colours, in step on both copies.
    for (const auto& [x, y, colour] : {std::tuple{86, 60, UpperFill}, {0, 0, LowerFill}, {172, 120, UpperFill}}) {
      floodFill(filled, x, y, colour);
      referenceFill(expected, x, y, colour);
      ASSERT_TRUE(samePixels(filled, expected)) << whiteShare << " seed " << x << "," << y;
    }
  }
}

// A serpentine corridor turns back on itself in every row: the worst case for a fill that
// only looks one way.
TEST(FloodFill, FollowsACorridorThatWindsUpAndDown) {
  Picture filled = pictureOf(61, 41, [](int x, int y) {
    if (y % 2 == 0) return White;
    // Odd rows are walls with one gap, at x = 60 in rows 1, 5, 9 and at x = 0 in rows 3, 7, 11, so
    // the way from (30, 20) up to (0, 0) crosses the width again and again.
    return (y % 4 == 1 ? x == 60 : x == 0) ? White : Black;
  });
  Picture expected = filled;
  floodFill(filled, 30, 20, LowerFill);
  referenceFill(expected, 30, 20, LowerFill);
  EXPECT_TRUE(samePixels(filled, expected));
  EXPECT_EQ(pixelColour(filled.buffer(), 61, 0, 0), LowerFill);
}

TEST(FloodFill, SeedOfTheFillColourOrOutsideChangesNothing) {
  Picture p = pictureOf(10, 10, [](int x, int) { return x < 5 ? UpperFill : White; });
  const Picture before = p;
  floodFill(p, 2, 2, UpperFill);
  floodFill(p, -1, 2, LowerFill);
  floodFill(p, 2, 10, LowerFill);
  EXPECT_TRUE(samePixels(p, before));
}

TEST(FloodFill, FillsTheLargestPictureInOneRegion) {
  Picture p = pictureOf(1600, 1600, [](int, int) { return White; });
  floodFill(p, 800, 800, UpperFill);
  for (int y = 0; y < 1600; ++y)
    for (int x = 0; x < 1600; ++x) ASSERT_EQ(pixelColour(p.buffer(), 1600, x, y), UpperFill);
}

// The rows each fill paints, kept per band, hold every cell of its code: the bands read
// from those rows alone are the bands read from the whole plane, also where the lower fill
// starts inside the upper one's region and recolours it, or the bands interleave in a column.
TEST(FloodFill, PaintedRowsOfEachBandHoldAllItsCodes) {
  struct Case {
    const char* name;
    int W, H;
    std::function<bool(int x, int y)> white;
  };
  const Case cases[] = {
      {"separate bands", 120, 100, [](int, int y) { return y % 50 < 5; }},
      // Teeth down from row 10 and up from row 90, joined along columns 7 and 92: the
      // lower seed lies in the upper fill's region.
      {"comb", 100, 100,
       [](int x, int y) {
         return y == 10 || y == 90 || x == 7 || x == 92 || (x % 6 < 3 && (y < 60 || x % 12 < 3));
       }},
      // Two combs, their teeth rows apart and joined at opposite sides: the bands
      // alternate down each column.
      {"interleaved", 131, 118,
       [](int x, int y) {
         return x == 0 || x == 130 || (y % 10 == 2 && x <= 128) || (y % 10 == 7 && x >= 2);
       }},
      {"all white", 100, 130, [](int, int) { return true; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStagePlane plane;
    for (int x = 0; x < c.W; ++x)
      for (int y = 0; y < c.H; ++y) plane(x, y) = c.white(x, y) ? 255.0f : 0.0f;
    const auto firstWhite = [&](int from, int step) {
      for (int y = from; y >= 0 && y < c.H; y += step)
        if (std::as_const(plane)(c.W / 2, y) == 255.0f) return y;
      return -1;
    };
    const int upperSeed = firstWhite(0, 1);
    const int lowerSeed = firstWhite(c.H - 1, -1);
    BandRows rows{RowSpans(std::size_t(c.W), {c.H, -1}), RowSpans(std::size_t(c.W), {c.H, -1})};
    floodFill(plane.data(), c.W, c.H, c.W / 2, upperSeed, CodeUpper, &rows.upper);
    floodFill(plane.data(), c.W, c.H, c.W / 2, lowerSeed, CodeLower, &rows.lower);
    BandPoints upper, lower, upperFromRows, lowerFromRows;
    collectBands(plane.data(), c.W, c.H, upper, lower);
    collectBands(plane.data(), c.W, c.H, upperFromRows, lowerFromRows, &rows);
    EXPECT_GT(upper.count() + lower.count(), 0);
    EXPECT_EQ(upperFromRows.xs, upper.xs);
    EXPECT_EQ(upperFromRows.ys, upper.ys);
    EXPECT_EQ(lowerFromRows.xs, lower.xs);
    EXPECT_EQ(lowerFromRows.ys, lower.ys);
  }
}

}  // namespace
}  // namespace merovac

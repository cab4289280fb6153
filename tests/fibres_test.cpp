#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/fibre_mat.hpp"
#include "fibres/all_fibres.hpp"
#include "fibres/components.hpp"
#include "fibres/distance_map.hpp"
#include "fibres/fibre_mask.hpp"
#include "fibres/skeleton.hpp"
#include "parallel/parallel_ranges.hpp"

namespace merovac {
namespace {

using samples::MatFibre;
using samples::MatLook;
using samples::NoiseSource;

GreyPlane randomMask(int W, int H, std::uint64_t seed, double share) {
  NoiseSource random(seed);
  GreyPlane mask(W, H);
  for (std::uint8_t& cell : mask.cells) cell = random.next() < share ? 1 : 0;
  return mask;
}

// Blobs rather than salt: a random mask smoothed and thresholded again.
GreyPlane blobMask(int W, int H, std::uint64_t seed) {
  GreyPlane noise(W, H);
  NoiseSource random(seed);
  for (std::uint8_t& cell : noise.cells) cell = std::uint8_t(random.next() * 256.0);
  GreyPlane smooth = smoothBinomial(smoothBinomial(noise));
  GreyPlane mask(W, H);
  for (std::size_t i = 0; i < mask.cells.size(); ++i) mask.cells[i] = smooth.cells[i] > 128 ? 1 : 0;
  return mask;
}

TEST(FibreMask, SmoothingEqualsTheWeightedSumWithTheBorderRepeated) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    GreyPlane levels(int(5 + 7 * seed), int(4 + 5 * seed));
    NoiseSource random(seed);
    for (std::uint8_t& cell : levels.cells) cell = std::uint8_t(random.next() * 256.0);
    const GreyPlane smooth = smoothBinomial(levels);
    const int weights[5] = {1, 4, 6, 4, 1};
    for (int x = 0; x < levels.width; ++x)
      for (int y = 0; y < levels.height; ++y) {
        int sum = 0;
        for (int dx = -2; dx <= 2; ++dx)
          for (int dy = -2; dy <= 2; ++dy)
            sum += weights[dx + 2] * weights[dy + 2] *
                   levels(std::clamp(x + dx, 0, levels.width - 1), std::clamp(y + dy, 0, levels.height - 1));
        ASSERT_EQ(smooth(x, y), (sum + 128) / 256) << seed << " at " << x << ", " << y;
      }
  }
}

TEST(FibreMask, PolarityAutoFindsBandsWhicheverSideIsLarger) {
  // Crossing bands, dark on light, covering a third, then most of the picture; and bright.
  for (int fibre : {40, 210})
    for (double width : {14.0, 40.0}) {
      MatLook look;
      look.width = 300;
      look.height = 200;
      look.fibre = fibre;
      look.background = 250 - fibre;
      std::vector<MatFibre> bands;
      for (int k = 0; k < 4; ++k) bands.push_back(samples::straightFibre(60 + 60 * k, 100, 15 + 45 * k, width, 300));
      const std::vector<std::uint8_t> bgr = samples::drawMat(bands, look);
      EXPECT_EQ(findFibreMask(greenOfPicture(look.width, look.height, bgr.data()), Polarity::Auto).polarity,
                fibre < 128 ? Polarity::Dark : Polarity::Bright)
          << fibre << " " << width;
    }
}

TEST(FibreMask, DistanceMapEqualsTheNearestBackgroundCellFoundByHand) {
  // Salt, blobs, and fields far from their few background cells.
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const GreyPlane mask = seed == 7   ? randomMask(150, 60, seed, 0.9995)
                           : seed == 8 ? GreyPlane(120, 110, 1)
                           : seed % 2  ? randomMask(37, 23, seed, 0.8)
                                       : blobMask(41, 29, seed);
    const ColumnPlane<std::int32_t> fast = squaredDistanceMap(mask);
    // At some cells only, fibre and background: the same distances there, 0 elsewhere.
    const GreyPlane where = randomMask(mask.width, mask.height, seed + 100, 0.3);
    const ColumnPlane<std::int32_t> some = squaredDistanceMapAt(mask, where);
    for (std::size_t i = 0; i < mask.cells.size(); ++i)
      ASSERT_EQ(some.cells[i], where.cells[i] ? fast.cells[i] : 0) << "seed " << seed << " cell " << i;
    for (int x = 0; x < mask.width; ++x)
      for (int y = 0; y < mask.height; ++y) {
        // The cells beyond the border are background.
        std::int64_t best = std::min({std::int64_t(x + 1) * (x + 1), std::int64_t(y + 1) * (y + 1),
                                      std::int64_t(mask.width - x) * (mask.width - x),
                                      std::int64_t(mask.height - y) * (mask.height - y)});
        for (int bx = 0; bx < mask.width; ++bx)
          for (int by = 0; by < mask.height; ++by)
            if (!mask(bx, by)) best = std::min(best, std::int64_t(bx - x) * (bx - x) + std::int64_t(by - y) * (by - y));
        if (!mask(x, y)) best = 0;
        ASSERT_EQ(fast(x, y), best) << "seed " << seed << " at " << x << ", " << y;
      }
  }
}

TEST(FibreMask, ComponentsAreThoseOfRepeatedNeighbourSpreading) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const GreyPlane mask = randomMask(31, 37, seed, seed <= 2 ? 0.45 : 0.85);
    for (const std::uint8_t value : {1, 0})
      for (bool eight : {true, false}) {
        const Components c = labelComponents(mask, value, eight);
        // Its runs cover the cells of the value once each.
        ColumnPlane<int> labels(mask.width, mask.height, 0);
        for (const ComponentRun& run : c.runs)
          for (int y = run.first; y <= run.last; ++y) {
            ASSERT_EQ(labels(run.x, y), 0) << "two runs hold " << run.x << ", " << y;
            labels(run.x, y) = run.label;
          }
        for (std::size_t i = 0; i < mask.cells.size(); ++i)
          ASSERT_EQ(labels.cells[i] != 0, mask.cells[i] == value) << seed << ' ' << int(value) << ' ' << eight;
        // The peer: every cell of the value starts with its own number and takes its
        // neighbours' smallest until nothing changes.
        ColumnPlane<int> peer(mask.width, mask.height, 0);
        for (std::size_t i = 0; i < mask.cells.size(); ++i) peer.cells[i] = mask.cells[i] == value ? int(i) + 1 : 0;
        for (bool changed = true; changed;) {
          changed = false;
          for (int x = 0; x < mask.width; ++x)
            for (int y = 0; y < mask.height; ++y) {
              if (!peer(x, y)) continue;
              for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                  if (!eight && dx != 0 && dy != 0) continue;
                  if (!mask.inside(x + dx, y + dy) || !peer(x + dx, y + dy) || peer(x + dx, y + dy) >= peer(x, y))
                    continue;
                  peer(x, y) = peer(x + dx, y + dy);
                  changed = true;
                }
            }
        }
        // The same partition: two cells share a label exactly when they share the peer's.
        for (std::size_t i = 0; i < mask.cells.size(); ++i)
          for (std::size_t j = i + 1; j < mask.cells.size(); ++j) {
            if (!labels.cells[i] || !labels.cells[j]) continue;
            ASSERT_EQ(labels.cells[i] == labels.cells[j], peer.cells[i] == peer.cells[j]) << seed << ' ' << eight;
          }
        int area = 0;
        for (int a : c.areas) area += a;
        EXPECT_EQ(area, int(std::count(mask.cells.begin(), mask.cells.end(), value)));
      }
  }
}

TEST(FibreMask, OtsuThresholdHasTheLargestBetweenClassVariance) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    GreyPlane levels(60, 40);
    NoiseSource random(seed);
    for (std::uint8_t& cell : levels.cells)
      cell = std::uint8_t(random.next() < 0.3 ? 40 + 60 * random.next() : 120 + 100 * random.next());
    const int t = otsuThreshold(levels);
    // The peer in long double, straight from the definition.
    int best = -1;
    long double bestVariance = -1;
    for (int candidate = 0; candidate < 255; ++candidate) {
      long double n0 = 0, n1 = 0, s0 = 0, s1 = 0;
      for (std::uint8_t v : levels.cells) {
        (v <= candidate ? n0 : n1) += 1;
        (v <= candidate ? s0 : s1) += v;
      }
      if (n0 == 0 || n1 == 0) continue;
      const long double d = s0 / n0 - s1 / n1;
      const long double variance = n0 * n1 * d * d;
      if (variance > bestVariance * (1 + 1e-15L)) {
        bestVariance = variance;
        best = candidate;
      }
    }
    EXPECT_EQ(t, best) << seed;
  }
}

// Zhang and Suen's thinning as written down, every cell of the plane visited in every pass.
GreyPlane plainThinning(GreyPlane s) {
  const auto at = [&](int x, int y) { return s.inside(x, y) ? int(s(x, y)) : 0; };
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::pair<int, int>> gone;
      for (int x = 0; x < s.width; ++x)
        for (int y = 0; y < s.height; ++y) {
          if (!s(x, y)) continue;
          const int p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                            at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
          int b = 0, a = 0;
          for (int k = 0; k < 8; ++k) {
            b += p[k];
            a += p[k] == 0 && p[(k + 1) % 8] == 1;
          }
          const bool keep = pass == 0 ? (p[0] * p[2] * p[4] != 0 || p[2] * p[4] * p[6] != 0)
                                      : (p[0] * p[2] * p[6] != 0 || p[0] * p[4] * p[6] != 0);
          if (b >= 2 && b <= 6 && a == 1 && !keep) gone.push_back({x, y});
        }
      for (auto [x, y] : gone) s(x, y) = 0;
      changed = changed || !gone.empty();
    }
  }
  return s;
}

// Then every staircase corner, one at a time column by column: a cell of two or more
// neighbours whose removal leaves one 8-connected piece around it (Yokoi's number 1).
GreyPlane withoutCorners(GreyPlane s) {
  const auto at = [&](int x, int y) { return s.inside(x, y) ? int(s(x, y)) : 0; };
  for (int x = 0; x < s.width; ++x)
    for (int y = 0; y < s.height; ++y) {
      if (!s(x, y)) continue;
      // E, NE, N, NW, W, SW, S, SE
      const int r[8] = {at(x + 1, y), at(x + 1, y - 1), at(x, y - 1), at(x - 1, y - 1),
                        at(x - 1, y), at(x - 1, y + 1), at(x, y + 1), at(x + 1, y + 1)};
      int neighbours = 0, pieces = 0;
      for (int k = 0; k < 8; ++k) neighbours += r[k];
      for (int k = 0; k < 8; k += 2) {
        const int a = 1 - r[k], b = 1 - r[(k + 1) % 8], c = 1 - r[(k + 2) % 8];
        pieces += a - a * b * c;
      }
      if (neighbours >= 2 && pieces == 1) s(x, y) = 0;
    }
  return s;
}

TEST(Skeleton, ThinningEqualsThePlainPassesAndLeavesLinesOnePixelWide) {
  // Blobs, bands as wide as the mat's fibres, and a field filling the whole plane, thinned in
  // more sub-passes than the thinning counts without setting its counts back.
  std::vector<GreyPlane> masks;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) masks.push_back(blobMask(64, 48, seed));
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    MatLook look{.width = 160, .height = 120};
    NoiseSource random(seed);
    std::vector<MatFibre> fibres;
    for (int k = 0; k < 6; ++k)
      fibres.push_back(samples::straightFibre(160 * random.next(), 120 * random.next(), 180 * random.next(),
                                              6 + 24 * random.next(), 300, 10 * random.next()));
    const std::vector<std::uint8_t> bgr = samples::drawMat(fibres, look);
    masks.push_back(findFibreMask(greenOfPicture(look.width, look.height, bgr.data()), Polarity::Dark).mask);
  }
  masks.push_back(GreyPlane(150, 140, 1));  // some 140 sub-passes
  for (std::size_t m = 0; m < masks.size(); ++m) {
    const GreyPlane& mask = masks[m];
    const GreyPlane plain = plainThinning(mask);
    const GreyPlane skeleton = thinToSkeleton(mask);
    ASSERT_EQ(skeleton.cells, withoutCorners(plain).cells) << "mask " << m;
    const Components before = labelComponents(plain, 1, true);
    const Components after = labelComponents(skeleton, 1, true);
    EXPECT_EQ(before.areas.size(), after.areas.size()) << "the corners' removal broke a line, mask " << m;
    for (int x = 0; x + 1 < mask.width; ++x)
      for (int y = 0; y + 1 < mask.height; ++y)
        ASSERT_FALSE(skeleton(x, y) && skeleton(x + 1, y) && skeleton(x, y + 1) && skeleton(x + 1, y + 1))
            << "a 2 x 2 block at " << x << ", " << y << ", mask " << m;
  }
}

TEST(Skeleton, ACrossSplitsIntoFourPathsThatMeetAtOneJunction) {
  GreyPlane mask(81, 81, 0);
  for (int x = 5; x <= 75; ++x)
    for (int y = 36; y <= 44; ++y) mask(x, y) = mask(y, x) = 1;
  const ColumnPlane<std::int32_t> distance = squaredDistanceMap(mask);
  const std::vector<SkeletonPath> paths = skeletonPaths(thinToSkeleton(mask), distance);
  ASSERT_EQ(paths.size(), 4u);
  for (const SkeletonPath& p : paths) {
    EXPECT_NE(p.startsAtJunction, p.endsAtJunction);
    const Pixel junction = p.startsAtJunction ? p.pixels.front() : p.pixels.back();
    EXPECT_NEAR(junction.x, 40, 2);
    EXPECT_NEAR(junction.y, 40, 2);
    EXPECT_GT(p.pixels.size(), 25u);
  }
}

// The drawn pictures of the table: grey fibres over a plain background.
struct Case {
  std::string name;
  std::vector<MatFibre> fibres;
  MatLook look;
  int okSegments;  // expected
  // For a mat: how many of its drawn fibres must have an ok segment at least (else all).
  int fibresMeasured = -1;
  // A reason at least one segment must be suspect for.
  std::string reason{};
  // How far an ok segment's width may lie from the truth.
  double tolerancePx = 0.3;
};

// Dark fibres on a light ground, blurred by 1 px, with noise of 3 levels.
MatLook plainLook(int width, int height) {
  MatLook look;
  look.width = width;
  look.height = height;
  look.blur = 1.0;
  look.noise = 3.0;
  return look;
}

GreyPlane greenOf(const std::vector<std::uint8_t>& bgr, const MatLook& look) {
  return greenOfPicture(look.width, look.height, bgr.data());
}

// The drawn fibre nearest to the segment's centre and within 15 degrees of its direction.
const MatFibre* matchOf(const FibreSegment& s, const std::vector<MatFibre>& fibres) {
  const MatFibre* best = nullptr;
  double bestDistance = 1e9;
  for (const MatFibre& f : fibres)
    for (std::size_t k = 0; k + 1 < f.centreline.size(); ++k) {
      const samples::MatPoint a = f.centreline[k], b = f.centreline[k + 1];
      const double vx = b.x - a.x, vy = b.y - a.y, len = std::hypot(vx, vy);
      const double t = std::clamp(((s.centreX - a.x) * vx + (s.centreY - a.y) * vy) / (len * len), 0.0, 1.0);
      const double d = std::hypot(s.centreX - a.x - t * vx, s.centreY - a.y - t * vy);
      // Directions as seen: y up.
      const double along = std::abs(vx / len * s.directionX - vy / len * s.directionY);
      if (d < bestDistance && along > std::cos(15.0 * 3.14159265358979 / 180.0)) {
        bestDistance = d;
        best = &f;
      }
    }
  return bestDistance < 3.0 ? best : nullptr;
}

std::vector<Case> drawnCases() {
  std::vector<Case> cases;
  const MatLook look = plainLook(400, 300);
  cases.push_back({"one_off_centre", {samples::straightFibre(110, 210, 20, 18, 400)}, look, 1});
  cases.push_back({"two_crossing",
                   {samples::straightFibre(200, 150, 15, 14, 400), samples::straightFibre(200, 150, 100, 22, 400)},
                   look, 4});
  cases.push_back({"parallel_pair",
                   {samples::straightFibre(200, 120, 30, 16, 400), samples::straightFibre(200, 170, 30, 12, 400)},
                   look, 2});
  MatLook bright = look;
  bright.background = 50;
  bright.fibre = 190;
  cases.push_back({"bright_bent", {samples::straightFibre(200, 150, 160, 20, 400, 25)}, bright, 1});
  // An SEM's charging: a bright band inside each edge, located on its outer step, so the width
  // runs short; its uncertainty must say so.
  MatLook charging = bright;
  charging.chargingWidth = 2.0;
  charging.chargingLevel = 70.0;
  cases.push_back({"charging_edges", {samples::straightFibre(200, 150, 20, 18, 400)}, charging, 1, -1, "", 0.8});
  // Bent into an arc of about 2.5 widths' radius.
  cases.push_back({"tight_arc", {samples::straightFibre(200, 190, 0, 20, 60, -60)}, look, 0, 0, "curvature_too_high"});
  // A mat of ten fibres of 12 to 26 px in random directions.
  MatLook mat = look;
  mat.width = 640;
  mat.height = 480;
  std::vector<MatFibre> ten;
  NoiseSource random(2027);
  for (int k = 0; k < 10; ++k)
    ten.push_back(samples::straightFibre(40 + 560 * random.next(), 40 + 400 * random.next(), 180 * random.next(),
                                         12 + 14 * random.next(), 900));
  cases.push_back({"mat_of_ten", ten, mat, -1, 8});
  return cases;
}

TEST(AllFibres, DrawnPicturesGiveTheirSegments) {
  for (const Case& c : drawnCases()) {
    const std::vector<std::uint8_t> bgr = samples::drawMat(c.fibres, c.look);
    const FibreSurvey survey = measureAllFibres(greenOf(bgr, c.look), Polarity::Auto);
    EXPECT_EQ(survey.polarity, c.look.fibre < c.look.background ? Polarity::Dark : Polarity::Bright) << c.name;
    int ok = 0;
    std::set<const MatFibre*> measured;
    std::set<std::string> reasons;
    for (const FibreSegment& s : survey.segments) {
      reasons.insert(segmentReasonName(s.reason));
      if (!s.ok()) continue;
      ++ok;
      const MatFibre* truth = matchOf(s, c.fibres);
      ASSERT_NE(truth, nullptr) << c.name << ": ok segment " << s.id << " matches no drawn fibre";
      measured.insert(truth);
      EXPECT_NEAR(s.widthPx, truth->width, c.tolerancePx) << c.name << ": segment " << s.id;
      EXPECT_LE(std::abs(s.widthPx - truth->width), s.uncertaintyPx + 0.1) << c.name << ": segment " << s.id;
    }
    if (c.okSegments >= 0) {
      EXPECT_EQ(ok, c.okSegments) << c.name;
    }
    EXPECT_GE(int(measured.size()), c.fibresMeasured >= 0 ? c.fibresMeasured : int(c.fibres.size())) << c.name;
    if (!c.reason.empty()) {
      EXPECT_TRUE(reasons.count(c.reason)) << c.name;
    }
  }
}

// The ok segments' groups (their midways between the edges), and how near the crossing point
// of two fibres they reach: up to where the other fibre's edge comes within a few pixels of
// the profiles, not short of the junction by its radius and more.
TEST(AllFibres, CrossedFibresAreMeasuredUpToNearTheCrossing) {
  const MatLook look = plainLook(400, 300);
  // At 45 degrees the crossing's obtuse corners keep the mask's run along the normal long a
  // little beyond where the other fibre's edge comes within 3 px.
  for (const auto& [angle, slackPx] : {std::pair{90.0, -1.0}, std::pair{45.0, 3.5}}) {
    const std::vector<MatFibre> fibres{samples::straightFibre(200, 150, 10, 14, 400),
                                       samples::straightFibre(200, 150, 10 + angle, 20, 400)};
    const std::vector<std::uint8_t> bgr = samples::drawMat(fibres, look);
    const FibreSurvey survey = measureAllFibres(greenOf(bgr, look), Polarity::Dark);
    // Each of the four arms: the nearest measured group of its ok segments.
    int arms = 0;
    for (const FibreSegment& s : survey.segments) {
      if (!s.ok()) continue;
      ++arms;
      double nearest = 1e9;
      for (std::size_t k = 0; k < s.firstEdge.size(); ++k)
        nearest = std::min(nearest, std::hypot((s.firstEdge[k].x + s.secondEdge[k].x) / 2.0 - 200.0,
                                               (s.firstEdge[k].y + s.secondEdge[k].y) / 2.0 - 150.0));
      // Where the other fibre's edge lies 3 px beyond this one's, along the arm.
      const double other = std::abs(s.widthPx - 14.0) < 1.0 ? 20.0 : 14.0;
      const double clear = ((s.widthPx + other) / 2.0 + 3.0) / std::sin(angle * 3.14159265358979 / 180.0);
      EXPECT_LE(nearest, clear + slackPx) << angle << " degrees: segment " << s.id;
    }
    EXPECT_EQ(arms, 4) << angle << " degrees";
  }
}

// Two fibres overlapping at a small angle are one piece of mask between the junctions where
// they part: it must not pass as one wide fibre.
TEST(AllFibres, FibresOverlappingAtASmallAngleGiveNoWideOkSegment) {
  const MatLook look = plainLook(500, 300);
  for (const double angle : {4.0, 8.0}) {
    const std::vector<MatFibre> fibres{samples::straightFibre(250, 150, 0, 14, 500),
                                       samples::straightFibre(250, 150, angle, 14, 500)};
    const std::vector<std::uint8_t> bgr = samples::drawMat(fibres, look);
    const FibreSurvey survey = measureAllFibres(greenOf(bgr, look), Polarity::Dark);
    for (const FibreSegment& s : survey.segments) {
      if (s.ok()) {
        EXPECT_NEAR(s.widthPx, 14.0, 0.5) << angle << " degrees: segment " << s.id;
      }
    }
  }
}

// Two fibres crossing at so small an angle that they stay one piece of mask across the picture:
// its width narrows to one fibre's at the crossing and widens away from it, with parallel-looking
// edges either side and no junction to split it.
TEST(AllFibres, FibresCrossingAtAVerySmallAngleGiveNoWideOkSegment) {
  const MatLook look = plainLook(900, 200);
  for (const double angle : {1.0, 1.5}) {
    const std::vector<MatFibre> fibres{samples::straightFibre(450, 100, 0, 14, 900),
                                       samples::straightFibre(450, 100, angle, 14, 900)};
    const FibreSurvey survey = measureAllFibres(greenOf(samples::drawMat(fibres, look), look), Polarity::Dark);
    ASSERT_FALSE(survey.segments.empty()) << angle << " degrees";
    for (const FibreSegment& s : survey.segments) {
      if (s.ok()) {
        EXPECT_NEAR(s.widthPx, 14.0, 1.0) << angle << " degrees: segment " << s.id;
      }
    }
  }
}

TEST(AllFibres, SegmentsAreTheSameOnOneAndOnSeveralThreads) {
  const Case mat = drawnCases().back();
  const GreyPlane green = greenOf(samples::drawMat(mat.fibres, mat.look), mat.look);
  const int previous = filterThreads();
  setFilterThreads(1);
  const FibreSurvey one = measureAllFibres(green, Polarity::Auto);
  std::vector<FibreSurvey> several;
  for (int threads : {2, 3, 7}) {  // as many parts as the mat is worth: up to 3
    setFilterThreads(threads);
    several.push_back(measureAllFibres(green, Polarity::Auto));
  }
  setFilterThreads(previous);
  ASSERT_GT(one.segments.size(), 10u);
  const auto points = [](const std::vector<EdgePoint>& edge) {
    std::vector<std::pair<double, double>> xy;
    for (const EdgePoint& p : edge) xy.push_back({p.x, p.y});
    return xy;
  };
  for (const FibreSurvey& other : several) {
    ASSERT_EQ(other.segments.size(), one.segments.size());
    for (std::size_t k = 0; k < one.segments.size(); ++k) {
      const FibreSegment &a = one.segments[k], &b = other.segments[k];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.reason, b.reason) << a.id;
      for (const auto field : {&FibreSegment::lengthPx, &FibreSegment::centreX, &FibreSegment::centreY,
                               &FibreSegment::orientationDeg, &FibreSegment::widthPx, &FibreSegment::widthSdPx,
                               &FibreSegment::uncertaintyPx, &FibreSegment::edgeRisePx, &FibreSegment::plateauMin})
        EXPECT_EQ(a.*field, b.*field) << a.id;
      EXPECT_EQ(points(a.firstEdge), points(b.firstEdge)) << a.id;
      EXPECT_EQ(points(a.secondEdge), points(b.secondEdge)) << a.id;
    }
  }
}

// Two fibres overlapping side by side along their whole length, the overlap darker than either
// (light absorbed twice): one piece of mask with two plateaus, not one fibre 32 px wide.
TEST(AllFibres, FibresOverlappingWithADarkerOverlapAreNotOneFibre) {
  GreyPlane green(300, 200, 200);
  for (int x = 0; x < green.width; ++x)
    for (int y = 80; y < 112; ++y) green(x, y) = y >= 90 && y < 100 ? 40 : 110;
  const FibreSurvey survey = measureAllFibres(green, Polarity::Dark);
  ASSERT_FALSE(survey.segments.empty());
  for (const FibreSegment& s : survey.segments) EXPECT_FALSE(s.ok()) << "segment " << s.id << ": " << s.widthPx;
}

FibreSegment segmentOf(double width, double length, double degrees, SegmentReason reason = SegmentReason::None) {
  FibreSegment s;
  s.widthPx = width;
  s.lengthPx = length;
  s.orientationDeg = degrees;
  s.directionX = std::cos(degrees * 3.14159265358979 / 180.0);
  s.directionY = std::sin(degrees * 3.14159265358979 / 180.0);
  s.reason = reason;
  return s;
}

TEST(FibreStatistics, PlainAndWeightedByLengthOverTheOkSegmentsOnly) {
  const std::vector<FibreSegment> segments{segmentOf(10, 1, 0), segmentOf(20, 1, 0), segmentOf(30, 1, 0),
                                           segmentOf(40, 7, 0), segmentOf(99, 50, 0, SegmentReason::EdgesNotFound)};
  const FibreWidthStatistics plain = fibreWidthStatistics(segments, false);
  EXPECT_EQ(plain.count, 4);
  EXPECT_DOUBLE_EQ(plain.mean, 25.0);
  EXPECT_DOUBLE_EQ(plain.sd, std::sqrt(500.0 / 3.0));
  EXPECT_DOUBLE_EQ(plain.median, 25.0);
  EXPECT_DOUBLE_EQ(plain.p5, 11.5);
  EXPECT_DOUBLE_EQ(plain.p95, 38.5);
  const FibreWidthStatistics weighted = fibreWidthStatistics(segments, true);
  EXPECT_DOUBLE_EQ(weighted.mean, 34.0);
  EXPECT_DOUBLE_EQ(weighted.sd, std::sqrt(104.0));
  EXPECT_DOUBLE_EQ(weighted.median, 40.0);
  EXPECT_DOUBLE_EQ(weighted.p5, 10.0);
  EXPECT_DOUBLE_EQ(weighted.p95, 40.0);
  EXPECT_EQ(fibreWidthStatistics({}, true).count, 0);
}

TEST(FibreStatistics, OrderParameterIsOneForOneDirectionAndZeroForCrossedOnes) {
  EXPECT_NEAR(orderParameter({segmentOf(10, 5, 30), segmentOf(12, 9, 30)}), 1.0, 1e-12);
  EXPECT_NEAR(orderParameter({segmentOf(10, 5, 30), segmentOf(12, 5, 120)}), 0.0, 1e-12);
  // Directions 0 and 179 degrees are nearly the same line.
  EXPECT_NEAR(orderParameter({segmentOf(10, 5, 0.5), segmentOf(12, 5, 179.5)}), std::cos(3.14159265358979 / 180.0), 1e-9);
  EXPECT_EQ(orderParameter({segmentOf(10, 5, 0, SegmentReason::TooShort)}), 0.0);
  const std::array<int, OrientationBins> bins =
      orientationHistogram({segmentOf(10, 5, 0.0), segmentOf(10, 5, 9.99), segmentOf(10, 5, 179.9)});
  EXPECT_EQ(bins[0], 2);
  EXPECT_EQ(bins[17], 1);
}

}  // namespace
}  // namespace merovac

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "chain/fit_line.hpp"
#include "quality/fit_quality.hpp"

namespace merovac {
namespace {

// The cells (x, yOf(x) + d) for x in x0..x1 and d in 0..thickness-1: a band along a line.
BandPoints band(int x0, int x1, int thickness, const std::function<int(int)>& yOf) {
  BandPoints points;
  for (int x = x0; x <= x1; ++x)
    for (int d = 0; d < thickness; ++d) {
      points.xs.push_back(x);
      points.ys.push_back(yOf(x) + d);
    }
  return points;
}

struct Fitted {
  Measurement m;
  const FitQuality& q() const { return m.quality; }
};

// The bands' fit in a picture 1000 pixels wide.
Fitted assess(const BandPoints& upper, const BandPoints& lower) {
  const FittedLine upperLine = *FitLine(upper.xs, upper.ys);
  const FittedLine lowerLine = *FitLine(lower.xs, lower.ys);
  Fitted f;
  f.m.upperCount = upper.count();
  f.m.lowerCount = lower.count();
  f.m.quality = assessFit(upper, upperLine, lower, lowerLine, 1000);
  return f;
}

TEST(FitQuality, ParallelThinBandsAreOk) {
  // Three rows thick: the points lie 1, 0 and 1 rows from the middle line, RMS sqrt(2/3).
  const Fitted f =
      assess(band(0, 999, 3, [](int) { return 100; }), band(0, 999, 3, [](int) { return 200; }));
  EXPECT_EQ(f.q().angleDeg, 0.0);
  EXPECT_NEAR(f.q().upperRmsPx, std::sqrt(2.0 / 3.0), 1e-9);
  EXPECT_NEAR(f.q().lowerRmsPx, std::sqrt(2.0 / 3.0), 1e-9);
  EXPECT_EQ(f.q().countRatio, 1.0);
  EXPECT_EQ(f.q().upperSpan, 1.0);
  // Each column's middle lies on the line, however thick the band.
  EXPECT_EQ(f.q().upperScatterPx, 0.0);
}

TEST(FitQuality, RmsIsMeasuredAcrossASlopedLine) {
  // One cell thick along y = x / 2 + 100: every point is on the line but for rounding, the
  // lower band two cells thick along the same slope.
  const Fitted f = assess(band(0, 999, 1, [](int x) { return 100 + x / 2; }),
                          band(0, 999, 2, [](int x) { return 300 + x / 2; }));
  EXPECT_NEAR(f.q().angleDeg, 0.0, 0.01);
  // Residuals of +-1/4 row about the fitted line, times cos(atan(0.5)) across it.
  EXPECT_NEAR(f.q().upperRmsPx, 0.25 * 2.0 / std::sqrt(5.0), 0.01);
  EXPECT_NEAR(f.q().lowerRmsPx, std::hypot(0.25, 0.5) * 2.0 / std::sqrt(5.0), 0.01);
  EXPECT_EQ(f.q().countRatio, 0.5);
}

TEST(FitQuality, AngleBetweenCrossingLines) {
  // Slopes 0 and -1/2: atan(0.5) = 26.565 degrees apart.
  const Fitted f = assess(band(0, 799, 2, [](int) { return 100; }),
                          band(0, 799, 2, [](int x) { return 500 - x / 2; }));
  EXPECT_NEAR(f.q().angleDeg, 26.565, 0.01);
}

TEST(FitQuality, AngleOfSteepLinesIsTheSmallerOne) {
  // Slopes 10 and -10 are 11.4 degrees from parallel, not 168.6.
  const Fitted f = assess(band(0, 60, 1, [](int x) { return 10 * x; }),
                          band(100, 160, 1, [](int x) { return 1600 - 10 * x; }));
  EXPECT_NEAR(f.q().angleDeg, 2.0 * (90.0 - std::atan(10.0) * 180.0 / 3.141592653589793), 1e-6);
}

TEST(FitQuality, RmsGrowsWithTheBandButScatterWithTheEdgesWander) {
  // The lower fill has run over a 1000 x 300 area: its points spread 300 / sqrt(12) rows, but
  // each column's middle lies on the line.
  const Fitted thick =
      assess(band(0, 999, 3, [](int) { return 100; }), band(0, 999, 300, [](int) { return 200; }));
  EXPECT_NEAR(thick.q().lowerRmsPx, 300.0 / std::sqrt(12.0), 0.01);
  EXPECT_NEAR(thick.q().countRatio, 0.01, 1e-12);
  EXPECT_NEAR(thick.q().lowerScatterPx, 0.0, 1e-9);
  // A thin band zigzagging +-4 rows about its line every other column scatters 4 px.
  const Fitted zigzag = assess(band(0, 999, 1, [](int x) { return 100 + (x % 2 == 0 ? 4 : -4); }),
                               band(0, 999, 1, [](int) { return 200; }));
  EXPECT_NEAR(zigzag.q().upperScatterPx, 4.0, 0.01);
}

TEST(FitQuality, ShortBandsSpanTheirShareOfThePicture) {
  // A 60-point speck above the fibre stands for the upper edge, parallel to the lower one.
  const BandPoints speck = band(470, 529, 1, [](int) { return 30; });
  const BandPoints edge = band(0, 999, 3, [](int) { return 200; });
  const Fitted f = assess(speck, edge);
  EXPECT_EQ(f.q().angleDeg, 0.0);
  EXPECT_EQ(f.q().upperSpan, 0.06);
  EXPECT_EQ(assess(edge, speck).q().lowerSpan, 0.06);
}

TEST(FitQuality, FiguresKeepTheirColumnNames) {
  FitQuality q;
  q.angleDeg = 1;
  q.upperRmsPx = 2;
  q.lowerRmsPx = 3;
  q.countRatio = 0.5;
  q.upperSpan = 0.25;
  q.lowerSpan = 0.75;
  const auto figures = qualityFigures(q);
  const char* names[] = {"angle_deg",   "upper_rms_px", "lower_rms_px",
                         "count_ratio", "upper_span",   "lower_span"};
  const double values[] = {1, 2, 3, 0.5, 0.25, 0.75};
  ASSERT_EQ(figures.size(), std::size(names));
  for (std::size_t i = 0; i < figures.size(); ++i) {
    EXPECT_STREQ(figures[i].name, names[i]);
    EXPECT_EQ(figures[i].value, values[i]);
  }
}

}  // namespace
}  // namespace merovac

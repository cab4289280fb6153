#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace merovac {

// Locating a fibre's edge to a fraction of a pixel in a profile of green levels sampled 1 px
// apart across it. Shared by the second measurement of the chain's width and by the
// measurement of every fibre's segments.

// Binomial smoothing along the profile (sigma 1 px) and a central difference: the derivative
// is defined at indices EdgeSlopeMargin..size-1-EdgeSlopeMargin. Any wider, and a rim's thin
// outer step merges with its inner one, so that the edge is located on the inner step.
inline constexpr int EdgeSmoothingRadius = 2;
inline constexpr int EdgeSlopeMargin = EdgeSmoothingRadius + 1;
// Of the peaks with the edge's sign, the outermost one at least this share of the strongest
// is the edge, so that a rim or a halo (a second step of the opposite sign) does not move it.
inline constexpr double EdgeStrengthShare = 0.5;

// The median of a non-empty list (of an even count, the mean of the middle two).
double median(std::vector<double> values);
// The same, reordering `values`.
double medianInPlace(std::span<double> values);

// The same median when it lies within low..high, none otherwise, and how many values lie
// there: one pass copies those into `inside` (of at least values' size) and counts those below,
// and only those are selected. Lists whose median is known closely beforehand (the plateau's
// steps, each near the step before) cost little more than that pass.
struct MedianWithin {
  std::optional<double> median;
  std::size_t kept = 0;
};
MedianWithin medianWithin(std::span<const double> values, double low, double high,
                          std::span<double> inside);

// The picture's green levels: W x H pixels stored column by column, cell (x, y) at
// x * columnStride + y (the stage planes' layout, with a stride of PlaneSize).
struct GreenLevels {
  const std::uint8_t* cells = nullptr;
  int columnStride = 0;
  int W = 0;
  int H = 0;

  // The bilinear level at (x, y); none outside the pixels' centres. Inline: the edge
  // measurements take it for every sample of every profile.
  std::optional<double> at(double x, double y) const {
    if (!(x >= 0.0 && x <= double(W - 1) && y >= 0.0 && y <= double(H - 1))) return std::nullopt;
    return levelInside(x, y);
  }
  // The same where (x, y) is known to lie within the pixels' centres.
  double levelInside(double x, double y) const {
    // Not negative: truncated is floored.
    const int x0 = std::min(int(x), W - 2);
    const int y0 = std::min(int(y), H - 2);
    const double fx = x - double(x0);
    const double fy = y - double(y0);
    const std::uint8_t* column = cells + std::size_t(x0) * std::size_t(columnStride) + std::size_t(y0);
    const std::uint8_t* next = column + columnStride;
    const double left = double(column[0]) + (double(column[1]) - double(column[0])) * fy;
    const double right = double(next[0]) + (double(next[1]) - double(next[0])) * fy;
    return left + (right - left) * fx;
  }
};

// The binomial smoothing of `levels` at index i, which lies EdgeSmoothingRadius or more inside.
double smoothedLevel(std::span<const double> levels, int i);

// The smoothed derivative of `levels`, times `sign`, into `slope` (of the same size); 0
// outside EdgeSlopeMargin..size-1-EdgeSlopeMargin.
void signedSlope(std::span<const double> levels, double sign, std::span<double> slope);

struct LocatedEdge {
  double index = 0.0;  // fractional index into the profile
  double slope = 0.0;  // the peak's height
};

// The outermost adequate peak of `slope` among the indices first..last, walking from `first`
// towards `last` (either direction; both within the slope's defined indices): the first local
// maximum of at least EdgeStrengthShare of the strongest, interpolated by a parabola through it
// and its neighbours.
std::optional<LocatedEdge> outermostPeak(std::span<const double> slope, int first, int last);

// The strongest other step of either sign beside the located one, as a share of it: of the
// local extremes of `slope` among first..last (either direction, inside its defined indices)
// further than the smoothing's reach from `edge`, the largest in size. A rim or a halo makes
// an edge of two steps (edge_two_step near 1), a plain edge leaves only noise beside its step.
double secondStepShare(std::span<const double> slope, int first, int last, const LocatedEdge& edge);

// The blurred-step model c0 + c1 * Phi((i - mu) / sigma) fitted to a profile's levels
// first..last by least squares (Levenberg-Marquardt from the located edge mu): what it
// leaves, and the model's steepest slope in levels per pixel. None when the window holds too
// few points or the fit leaves the window.
struct StepFit {
  double residualVariance = 0.0;  // the residuals' sum of squares over (points - 4)
  double steepestSlope = 0.0;
  double centre = 0.0;  // mu
};
inline constexpr double InverseSqrtTwoPi = 0.39894228040143267794;
std::optional<StepFit> fitBlurredStep(std::span<const double> levels, int first, int last, double mu,
                                      double sigma);

// A fit of one blurred step leaves up to this many times the noise on a plain edge (the
// profiles' noise estimate misses the interpolation's share, and a real blur is no exact
// Gaussian); only the residual beyond it counts as the edge's shape (the accuracy study).
inline constexpr double ExplainedResidualRatio = 2.0;

// The edges' shape from their fits (none may be empty): the fits' median residual variance
// against the profiles' noise, the noise's from the squared levels of a profile that holds
// only noise (half the difference of the even and the odd profiles' means, its median square
// over the median of a squared standard normal); the residual beyond ExplainedResidualRatio
// times the noise over the fits' median steepest slope (edge_misfit_px), their ratio
// (edge_residual_ratio), and how far the fitted centres lie from the located edges, inwards
// positive, the median's size (edge_fit_offset_px).
struct EdgeShape {
  double misfitPx = 0.0;
  double residualRatio = 0.0;
  double centreOffsetPx = 0.0;
};
EdgeShape edgeShapeOf(const std::vector<double>& residualVariances, const std::vector<double>& steepestSlopes,
                      const std::vector<double>& squaredNoise, const std::vector<double>& centreOffsets);

}  // namespace merovac

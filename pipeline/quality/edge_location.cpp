/*
 * Turns a profile of levels into a slope, picks an edge from that slope and judges the edge's
 * shape. The smoothed derivative comes first: the peak search and the second-step measure both
 * read it, and the latter divides by the height of the peak found. The blurred-step fit goes back
 * to the unsmoothed levels, starting from a centre and blur that its caller supplies. Figures from
 * several fits are then condensed through medians, so single bad profiles weigh little. The
 * functions share no state; working buffers belong to the caller.
 */
#include "quality/edge_location.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quality/fixed_math.hpp"

namespace merovac {
namespace {

// The weights sum to 1, so a flat profile keeps its level.
constexpr std::array<double, 5> Smoothing{1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};

}  // namespace

double median(std::vector<double> values) {
  return medianInPlace(values);
}

// After nth_element nothing before the middle exceeds it, so the largest value there is the lower
// middle: {4, 1, 3, 2} gives 3 and 2, hence 2.5. The list must not be empty.
double medianInPlace(std::span<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
  const double upperMiddle = values[middle];
  if (values.size() % 2 == 1) return upperMiddle;
  const double lowerMiddle = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
  return (lowerMiddle + upperMiddle) / 2.0;
}

MedianWithin medianWithin(std::span<const double> values, double low, double high,
                          std::span<double> inside) {
  const std::size_t upperMiddle = values.size() / 2;
  // Ranks of the two middle values in sorted order, equal for an odd count; six values give 2 and
  // 3.
  const std::size_t lowerMiddle = values.size() % 2 == 1 ? upperMiddle : upperMiddle - 1;
  // Counted first, in a pass without stores that vectorises; copied only when it holds the middle.
  std::size_t below = 0, kept = 0;
  for (const double value : values) {
    below += value < low;
    kept += (value >= low) & (value <= high);
  }
  // Both middle ranks must fall among the kept values. With six values, 2 below and 2 kept, ranks
  // 2 and 3 are the kept ones' 0 and 1. An empty list also ends here, without a median.
  if (below > lowerMiddle || below + kept <= upperMiddle) return {std::nullopt, kept};
  std::size_t copied = 0;
  for (const double value : values) {
    // Stored unconditionally and overwritten by the next value unless it counts, which is why
    // `inside` needs room for all values, not just the kept ones.
    inside[copied] = value;
    copied += (value >= low) & (value <= high);
  }
  const auto first = inside.begin();
  const auto upper = first + std::ptrdiff_t(upperMiddle - below);
  std::nth_element(first, upper, first + std::ptrdiff_t(kept));
  if (lowerMiddle == upperMiddle) return {*upper, kept};
  return {(*std::max_element(first, upper) + *upper) / 2.0, kept};
}

double smoothedLevel(std::span<const double> levels, int i) {
  double sum = 0.0;
  for (int k = -EdgeSmoothingRadius; k <= EdgeSmoothingRadius; ++k)
    sum += Smoothing[std::size_t(k + EdgeSmoothingRadius)] * levels[std::size_t(i + k)];
  return sum;
}

// Smoothing at i + 1 reads up to i + 3, hence the margin of 3 at both ends; a profile of fewer
// than 7 levels gets only zeros. Levels rising by 10 per pixel give a slope of 10 with sign 1.
void signedSlope(std::span<const double> levels, double sign, std::span<double> slope) {
  std::fill(slope.begin(), slope.end(), 0.0);
  for (int i = EdgeSlopeMargin; i < int(levels.size()) - EdgeSlopeMargin; ++i)
    slope[std::size_t(i)] = sign * (smoothedLevel(levels, i + 1) - smoothedLevel(levels, i - 1)) * 0.5;
}

std::optional<LocatedEdge> outermostPeak(std::span<const double> slope, int first, int last) {
  const int step = first <= last ? 1 : -1;
  double strongest = 0.0;
  for (int i = first; i != last + step; i += step) strongest = std::max(strongest, slope[std::size_t(i)]);
  // Without a positive slope there is no edge of the wanted sign.
  if (strongest <= 0.0) return std::nullopt;
  for (int i = first; i != last + step; i += step) {
    const double here = slope[std::size_t(i)];
    const double before = slope[std::size_t(i - 1)], after = slope[std::size_t(i + 1)];
    // Equal neighbours pass, so a flat top is taken at the index met first. A slope still climbing
    // beyond the range's end is no peak, since the neighbour outside is compared too.
    if (here < EdgeStrengthShare * strongest || here < before || here < after) continue;
    const double curvature = before - 2.0 * here + after;
    // The parabola's vertex: neighbours 4 and 8 around 10 give curvature -8 and a shift of 0.25.
    // Three equal values have no curvature and stay at the index.
    const double shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return LocatedEdge{double(i) + std::clamp(shift, -0.5, 0.5), here};
  }
  return std::nullopt;
}

double secondStepShare(std::span<const double> slope, int first, int last, const LocatedEdge& edge) {
  const int low = std::min(first, last), high = std::max(first, last);
  double second = 0.0;
  for (int i = low; i <= high; ++i) {
    // The located step's own smoothed flank must not count as a second step: for an edge at 7.3,
    // indices 6 to 9 are skipped.
    if (std::abs(double(i) - edge.index) <= double(EdgeSmoothingRadius)) continue;
    const double size = std::abs(slope[i]);
    if (size >= std::abs(slope[i - 1]) && size >= std::abs(slope[i + 1]))
      second = std::max(second, size);
  }
  // May exceed 1, because the located peak need not be the strongest. The edge's slope must not be
  // zero; outermostPeak returns only positive ones.
  return second / edge.slope;
}

namespace {
constexpr int StepFitIterations = 6;
}  // namespace


std::optional<StepFit> fitBlurredStep(std::span<const double> levels, int first, int last, double mu,
                                      double sigma) {
  const int points = last - first + 1;
  if (points < 8) return std::nullopt;
  // Base level, step height, centre and blur. The height is negative for a falling edge, and the
  // floor on the blur keeps the divisions by it finite.
  std::array<double, 4> p{levels[first], levels[last] - levels[first], mu, std::max(sigma, 0.3)};
  // The residuals' sum of squares at q, and into `normal` and `gradient` the normal equations
  // J'J and J'r there.
  const auto evaluate = [&](const std::array<double, 4>& q,
                            std::array<std::array<double, 4>, 4>& normal,
                            std::array<double, 4>& gradient) {
    // Sums are added onto `normal` and `gradient`, so callers pass them zeroed.
    double sum = 0.0;
    for (int i = first; i <= last; ++i) {
      const double z = (double(i) - q[2]) / q[3];
      const double density = fixedNormalDensity(z);
      const double cdf = fixedNormalCdf(z, density);
      const double residual = levels[i] - (q[0] + q[1] * cdf);
      sum += residual * residual;
      // The model's derivatives by the four parameters. As the residual is level minus model, the
      // solved step is added to the parameters.
      const std::array<double, 4> j{1.0, cdf, -q[1] * density / q[3], -q[1] * density * z / q[3]};
      for (int r = 0; r < 4; ++r) {
        gradient[r] += j[r] * residual;
        for (int c = r; c < 4; ++c) normal[r][c] += j[r] * j[c];
      }
    }
    // J'J is symmetric: each term below the diagonal equals its mirror's, bit for bit.
    for (int r = 1; r < 4; ++r)
      for (int c = 0; c < r; ++c) normal[r][c] = normal[c][r];
    return sum;
  };
  double damping = 1e-3;
  std::array<std::array<double, 4>, 4> normal{};
  std::array<double, 4> gradient{};
  double rss = evaluate(p, normal, gradient);
  for (int iteration = 0; iteration < StepFitIterations; ++iteration) {
    // (J'J + damping diag(J'J)) step = J'r by Cholesky; a singular system ends the fit.
    std::array<std::array<double, 4>, 4> a = normal;
    for (int r = 0; r < 4; ++r) a[r][r] += damping * normal[r][r];
    std::array<double, 4> step = gradient;
    bool solved = true;
    for (int c = 0; c < 4 && solved; ++c) {
      for (int k = 0; k < c; ++k) a[c][c] -= a[c][k] * a[c][k];
      // Written negated so that NaN also counts as singular.
      if (!(a[c][c] > 1e-300)) {
        solved = false;
        break;
      }
      a[c][c] = std::sqrt(a[c][c]);
      for (int r = c + 1; r < 4; ++r) {
        for (int k = 0; k < c; ++k) a[r][c] -= a[r][k] * a[c][k];
        a[r][c] /= a[c][c];
      }
    }
    if (!solved) break;
    // Forward substitution with the lower factor, then backward with its transpose, both in place
    // in `step`.
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < r; ++k) step[r] -= a[r][k] * step[k];
      step[r] /= a[r][r];
    }
    for (int r = 3; r >= 0; --r) {
      for (int k = r + 1; k < 4; ++k) step[r] -= a[k][r] * step[k];
      step[r] /= a[r][r];
    }
    std::array<double, 4> trial{p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3] + step[3]};
    // A centre outside the window or a blur too small is refused before evaluation. The parameters
    // and normal equations stay as they were, so the next round solves the same system with more
    // damping and a shorter step; refusals use up iterations too.
    if (!(trial[3] >= 0.1 && trial[2] >= double(first) && trial[2] <= double(last))) {
      damping *= 10.0;
      continue;
    }
    std::array<std::array<double, 4>, 4> trialNormal{};
    std::array<double, 4> trialGradient{};
    const double trialRss = evaluate(trial, trialNormal, trialGradient);
    if (!(trialRss < rss)) {
      damping *= 10.0;
      continue;
    }
    // The last tiny gain is still accepted before the loop ends.
    const bool settled = rss - trialRss <= 1e-9 * rss;
    p = trial;
    rss = trialRss;
    if (settled) break;
    damping = std::max(damping / 10.0, 1e-9);
    normal = trialNormal;
    gradient = trialGradient;
  }
  // The model is steepest at its centre: a height of 100 with a blur of 1 gives about 39.9 levels
  // per pixel. At least 8 points keep the divisor at 4 or more.
  return StepFit{rss / double(points - 4), std::abs(p[1]) * InverseSqrtTwoPi / p[3], p[2]};
}

EdgeShape edgeShapeOf(const std::vector<double>& residualVariances, const std::vector<double>& steepestSlopes,
                      const std::vector<double>& squaredNoise, const std::vector<double>& centreOffsets) {
  constexpr double MedianOfSquaredNormal = 0.45493642311957;
  const double noiseVariance = median(squaredNoise) / MedianOfSquaredNormal;
  const double residualVariance = median(residualVariances);
  EdgeShape shape;
  // With a residual variance of 13, a noise variance of 1 and a slope of 30, 4 is explained, and
  // the root of the remaining 9 over 30 gives 0.1 px. A residual below the explained part gives 0.
  shape.misfitPx =
      std::sqrt(std::max(0.0, residualVariance - ExplainedResidualRatio * ExplainedResidualRatio *
                                                     noiseVariance)) /
      median(steepestSlopes);
  shape.residualRatio = noiseVariance > 0.0 ? std::sqrt(residualVariance / noiseVariance) : 0.0;
  // The sign is dropped after the median, so offsets scattered evenly to both sides cancel: -1, 0
  // and 1 give 0.
  shape.centreOffsetPx = std::abs(median(centreOffsets));
  return shape;
}

}  // namespace merovac

#include "quality/edge_measurement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "chain/stage_state.hpp"
#include "quality/edge_location.hpp"

namespace merovac {
namespace {

// A profile across one edge: 2 * EdgeReachPx + 1 levels spaced 1 px along the normal, from
// the outside of the fibre inwards for the upper edge, from the inside outwards for the lower.
constexpr int ProfileLength = 2 * EdgeReachPx + 1;
using Profile = std::array<double, ProfileLength>;
constexpr int Margin = EdgeSlopeMargin;

struct Group {
  int firstColumn = 0;
  double lowerDistance = 0.0;  // the mean distance from the upper line to the lower one
  // The columns' mean profiles, centred `upperShift` and `lowerShift` px along the normal from
  // the lines (inwards positive for the upper, outwards for the lower one).
  double upperShift = 0.0, lowerShift = 0.0;
  Profile upper{};
  Profile lower{};
  int middleColumn() const { return firstColumn + EdgeGroupColumns / 2; }
};

// The smoothed derivative of a profile, times `sign`.
Profile slopeOf(const Profile& levels, double sign) {
  Profile slope{};
  signedSlope(levels, sign, slope);
  return slope;
}

// The strongest other step of either sign beside the located one, as a share of it: of the
// local extremes of `slope` among first..last (either direction) further than the smoothing's
// reach from `edge`, the largest in size. A rim or a halo makes an edge of two steps, a plain
// edge leaves only noise beside its step.
double secondStepShare(const Profile& slope, int first, int last, const LocatedEdge& edge) {
  const int low = std::min(first, last), high = std::max(first, last);
  double second = 0.0;
  for (int i = low; i <= high; ++i) {
    if (std::abs(double(i) - edge.index) <= double(EdgeSmoothingRadius)) continue;
    const double size = std::abs(slope[i]);
    if (size >= std::abs(slope[i - 1]) && size >= std::abs(slope[i + 1])) second = std::max(second, size);
  }
  return second / edge.slope;
}

}  // namespace

EdgeMeasurement measureEdges(const std::uint8_t* greenPlane, int W, int H, FittedLine upperLine,
                             FittedLine lowerLine) {
  EdgeMeasurement result;
  const GreenLevels green(greenPlane, W, H, PlaneSize);
  const double aU = upperLine.a, bU = upperLine.b, aL = lowerLine.a, bL = lowerLine.b;
  // The normal (nx, ny) of the lines' mean direction, pointing from the upper line down.
  const double cU = std::sqrt(1.0 + aU * aU), cL = std::sqrt(1.0 + aL * aL);
  const double ux = 1.0 / cU + 1.0 / cL, uy = aU / cU + aL / cL;
  const double length = std::sqrt(ux * ux + uy * uy);
  const double nx = -uy / length, ny = ux / length;
  const double towardsLower = ny - aL * nx;  // > 0: the lines are within 90 degrees of each other
  if (!(towardsLower > 0.0)) return result;

  // Each column's profiles are centred on its point on the upper line and on the point where
  // the normal from there meets the lower line, each moved by the group's shift.
  const auto sample = [&](Group& group) {
    group.upper.fill(0.0);
    group.lower.fill(0.0);
    group.lowerDistance = 0.0;
    for (int x = group.firstColumn; x < group.firstColumn + EdgeGroupColumns; ++x) {
      const double sx = double(x), sy = aU * double(x) + bU;
      const double distance = (aL * sx + bL - sy) / towardsLower;
      group.lowerDistance += distance / double(EdgeGroupColumns);
      for (int i = 0; i < ProfileLength; ++i) {
        const double t = double(i - EdgeReachPx);
        const double tUp = t + group.upperShift, tLow = distance + group.lowerShift + t;
        const std::optional<double> up = green.at(sx + tUp * nx, sy + tUp * ny);
        const std::optional<double> low = green.at(sx + tLow * nx, sy + tLow * ny);
        if (!up || !low) return false;
        group.upper[i] += *up / double(EdgeGroupColumns);
        group.lower[i] += *low / double(EdgeGroupColumns);
      }
    }
    return true;
  };
  std::vector<Group> groups;
  for (int first = 0; first + EdgeGroupColumns <= W; first += EdgeGroupColumns) {
    Group group;
    group.firstColumn = first;
    // A fibre thinner than the smoothing's reach has no edges to tell apart.
    if (sample(group) && group.lowerDistance >= double(2 * Margin)) groups.push_back(group);
  }
  if (groups.empty()) return result;

  // The fibre's side against the background's: inside minus outside, the inside taken no
  // further than the middle between the lines.
  const auto halfwayOf = [](const Group& g) {
    return int(std::floor((g.lowerDistance + g.lowerShift - g.upperShift) / 2.0));
  };
  std::vector<double> steps;
  for (const Group& g : groups) {
    const int halfway = halfwayOf(g);
    steps.push_back(g.upper[std::min(ProfileLength - 1, EdgeReachPx + halfway)] - g.upper[0]);
    steps.push_back(g.lower[std::max(0, EdgeReachPx - halfway)] - g.lower[ProfileLength - 1]);
  }
  const double contrast = median(steps);
  if (contrast == 0.0) return result;
  const double sign = contrast > 0.0 ? 1.0 : -1.0;
  const double minSlope = MinEdgeSlopeShare * std::abs(contrast);

  // A group's two edges, each the outermost adequate peak of its profile's signed slope, no
  // further in than the middle between the two profiles' centres.
  struct Edges {
    LocatedEdge top, bottom;
    double topShare = 0.0, bottomShare = 0.0;  // edge_two_step of each
  };
  const auto locate = [&](const Group& g) -> std::optional<Edges> {
    const int halfway = halfwayOf(g);
    const int upperLast = std::min(ProfileLength - 1 - Margin, EdgeReachPx + halfway - 1);
    const int lowerFirst = std::max(Margin, EdgeReachPx - halfway + 1);
    const Profile topSlope = slopeOf(g.upper, sign);
    const Profile bottomSlope = slopeOf(g.lower, -sign);
    const std::optional<LocatedEdge> top = outermostPeak(topSlope, Margin, upperLast);
    const std::optional<LocatedEdge> bottom = outermostPeak(bottomSlope, ProfileLength - 1 - Margin, lowerFirst);
    if (!top || !bottom || top->slope < minSlope || bottom->slope < minSlope) return std::nullopt;
    return Edges{*top, *bottom, secondStepShare(topSlope, Margin, upperLast, *top),
                 secondStepShare(bottomSlope, ProfileLength - 1 - Margin, lowerFirst, *bottom)};
  };

  // The edges are followed from the group whose edges are steepest outwards, both ways: a
  // group's profiles are centred where its neighbour found the edge once that lies more than
  // TrackSlackPx off its line, so that a bent fibre's edges stay in reach where the straight
  // lines leave them. Only an edge at least TrackStrengthShare as steep as the first group's
  // moves the profiles: where the fibre has left the profile, what it finds is noise.
  constexpr double TrackSlackPx = 3.0;
  constexpr double TrackStrengthShare = 0.5;
  // Each group's edges where the lines put its profiles, kept for the groups whose profiles
  // stay there.
  std::vector<std::optional<Edges>> alongLines(groups.size());
  std::size_t start = 0;
  double startTop = 0.0, startBottom = 0.0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const std::optional<Edges>& e = alongLines[k] = locate(groups[k]);
    if (e && std::min(e->top.slope, e->bottom.slope) > std::min(startTop, startBottom)) {
      start = k;
      startTop = e->top.slope;
      startBottom = e->bottom.slope;
    }
  }
  if (startTop == 0.0) return result;
  struct Found {
    double topT = 0.0, bottomT = 0.0;  // along the normal from the upper line
    bool found = false;
  };
  std::vector<Found> found(groups.size());
  std::vector<double> slopes, twoSteps;
  const auto follow = [&](std::size_t from, std::ptrdiff_t step) {
    double upperShift = 0.0, lowerShift = 0.0;
    for (std::ptrdiff_t k = std::ptrdiff_t(from); k >= 0 && k < std::ptrdiff_t(groups.size()); k += step) {
      Group& g = groups[std::size_t(k)];
      const bool moved = upperShift != g.upperShift || lowerShift != g.lowerShift;
      if (moved) {
        g.upperShift = upperShift;
        g.lowerShift = lowerShift;
        if (!sample(g)) continue;
      }
      const std::optional<Edges> e = moved ? locate(g) : alongLines[std::size_t(k)];
      if (!e) continue;
      Found& f = found[std::size_t(k)];
      f.found = true;
      f.topT = g.upperShift + e->top.index - double(EdgeReachPx);
      f.bottomT = g.lowerDistance + g.lowerShift + e->bottom.index - double(EdgeReachPx);
      twoSteps.push_back(e->topShare);
      twoSteps.push_back(e->bottomShare);
      slopes.push_back(e->top.slope);
      slopes.push_back(e->bottom.slope);
      if (std::abs(f.topT - upperShift) > TrackSlackPx && e->top.slope >= TrackStrengthShare * startTop)
        upperShift = f.topT;
      if (std::abs(f.bottomT - g.lowerDistance - lowerShift) > TrackSlackPx &&
          e->bottom.slope >= TrackStrengthShare * startBottom)
        lowerShift = f.bottomT - g.lowerDistance;
    }
  };
  follow(start, 1);
  if (start > 0) follow(start - 1, -1);

  std::vector<double> widths, upperOffsets, lowerOffsets;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const Found& f = found[k];
    if (!f.found) continue;
    const double width = f.bottomT - f.topT;
    widths.push_back(width);
    upperOffsets.push_back(-f.topT);
    lowerOffsets.push_back(f.bottomT - groups[k].lowerDistance);
    result.alongFibre.push_back({float(groups[k].middleColumn()), float(width)});
  }
  result.foundGroups = int(widths.size());
  result.foundShare = double(widths.size()) / double(groups.size());
  if (widths.empty()) return result;
  result.measured = true;
  result.widthPx = median(widths);
  std::vector<double> deviations;
  for (double w : widths) deviations.push_back(std::abs(w - result.widthPx));
  result.widthSdPx = 1.4826 * median(deviations);
  // The part of that spread that changes slowly along the fibre: the noise alone makes
  // neighbouring groups differ as much as any two.
  if (widths.size() >= 3) {
    std::vector<double> steps;
    for (std::size_t k = 1; k < widths.size(); ++k) steps.push_back(std::abs(widths[k] - widths[k - 1]));
    const double noise = 1.4826 * median(steps) / std::sqrt(2.0);
    result.widthDriftPx = std::sqrt(std::max(0.0, result.widthSdPx * result.widthSdPx - noise * noise));
  }
  result.upperLineOffsetPx = median(upperOffsets);
  result.lowerLineOffsetPx = median(lowerOffsets);
  result.edgeRisePx = std::abs(contrast) / median(slopes);
  result.twoStepShare = median(twoSteps);

  // The plateau: every other found group's middle column sampled between its located edges,
  // left out within 1.5 rises plus 2 px of either edge, in as many steps as the fibre has
  // pixels; the median of each step over the groups.
  const double keepOut = 1.5 * result.edgeRisePx + 2.0;
  const int bins = int(std::floor(result.widthPx - 2.0 * keepOut));
  if (bins < 1) return result;
  std::vector<std::vector<double>> levels(static_cast<std::size_t>(bins));
  std::vector<double> outside;
  for (std::size_t k = 0; k < groups.size(); k += 2) {
    const Group& g = groups[k];
    if (!found[k].found) continue;
    const double sx = double(g.middleColumn()), sy = aU * sx + bU;
    const double top = found[k].topT + keepOut;
    const double bottom = found[k].bottomT - keepOut;
    for (int b = 0; b < bins; ++b) {
      const double t = top + (double(b) + 0.5) * (bottom - top) / double(bins);
      if (const std::optional<double> level = green.at(sx + t * nx, sy + t * ny))
        levels[std::size_t(b)].push_back(*level);
    }
    outside.push_back(g.upper[0]);
    outside.push_back(g.lower[ProfileLength - 1]);
  }
  std::vector<double> plateau;
  for (const std::vector<double>& bin : levels)
    if (!bin.empty()) plateau.push_back(median(bin));
  if (plateau.empty()) return result;
  const double background = median(outside);
  const double fibre = median(plateau);
  if (fibre == background) return result;
  double lowest = 1.0;
  for (double level : plateau) lowest = std::min(lowest, (level - background) / (fibre - background));
  result.plateauMin = lowest;
  return result;
}

}  // namespace merovac

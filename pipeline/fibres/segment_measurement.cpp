#include "fibres/segment_measurement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <tuple>

#include "quality/edge_location.hpp"
#include "quality/edge_measurement.hpp"
#include "quality/fixed_math.hpp"
#include "quality/verdict.hpp"

namespace merovac {
namespace {

// The edges' shape is fitted on this many groups of a segment, spread along it.
constexpr std::size_t SegmentShapeGroups = 2;

// A point of the centreline and the unit direction of the skeleton around it, from the
// centroid and the principal axis of the skeleton's pixels within `halfWindow` steps.
struct Station {
  double x = 0.0, y = 0.0;
  double dx = 1.0, dy = 0.0;
};

// The unit vector of the principal axis of the spread (sxx, syy, sxy), without trigonometry:
// cos 2a = (sxx - syy) / r, sin 2a = 2 sxy / r. Pointing along `towards` (dot product >= 0).
std::pair<double, double> principalAxis(double sxx, double syy, double sxy, double towardsX, double towardsY) {
  const double r = std::sqrt((sxx - syy) * (sxx - syy) + 4.0 * sxy * sxy);
  double ux = 1.0, uy = 0.0;
  if (r > 0.0) {
    const double cos2 = (sxx - syy) / r;
    ux = std::sqrt(std::max(0.0, (1.0 + cos2) / 2.0));
    uy = std::sqrt(std::max(0.0, (1.0 - cos2) / 2.0));
    if (sxy < 0.0) uy = -uy;
  } else if (std::abs(towardsY) > std::abs(towardsX)) {
    ux = 0.0;
    uy = 1.0;
  }
  if (ux * towardsX + uy * towardsY < 0.0) {
    ux = -ux;
    uy = -uy;
  }
  return {ux, uy};
}

// The centroid of `points` (edge points or skeleton pixels) and their principal axis, pointing
// along `towards`.
template <typename Points>
Station axisOf(const Points& points, double towardsX, double towardsY) {
  const double count = double(points.size());
  double mx = 0.0, my = 0.0;
  for (const auto& p : points) {
    mx += double(p.x);
    my += double(p.y);
  }
  mx /= count;
  my /= count;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const auto& p : points) {
    const double ex = double(p.x) - mx, ey = double(p.y) - my;
    sxx += ex * ex;
    syy += ey * ey;
    sxy += ex * ey;
  }
  const auto [ux, uy] = principalAxis(sxx, syy, sxy, towardsX, towardsY);
  return Station{mx, my, ux, uy};
}

Station stationAt(const std::vector<Pixel>& pixels, int index, int halfWindow) {
  const int first = std::max(0, index - halfWindow), last = std::min(int(pixels.size()) - 1, index + halfWindow);
  const Pixel& a = pixels[std::size_t(first)];
  const Pixel& b = pixels[std::size_t(last)];
  return axisOf(std::span(pixels).subspan(std::size_t(first), std::size_t(last - first + 1)), double(b.x - a.x),
                double(b.y - a.y));
}

// How far a station's normal may run before the fibre's own mask must have ended: beyond,
// the station lies within a crossing or an overlap.
int ownMaskReach(double radius) {
  return int(std::ceil(OwnMaskReachPerRadius * radius)) + 2;
}

// The samples a group's profile takes each side of its stations, along the normal.
struct ProfileWindow {
  int before = 0, after = 0;
};

// Along the normal from station `s` to one side: how far the profile may reach, short of
// another fibre's mask by OtherFibreMarginPx, at most `reach`; none when the fibre's own mask
// runs on beyond `ownReach`. Nearest cells; outside the picture the mask ends.
std::optional<int> clearReach(const GreyPlane& mask, const Station& s, double side, int ownReach, int reach) {
  const double nx = -s.dy * side, ny = s.dx * side;
  bool own = true;
  for (int j = 1; j <= reach + OtherFibreMarginPx; ++j) {
    const int x = floorToInt(s.x + double(j) * nx + 0.5), y = floorToInt(s.y + double(j) * ny + 0.5);
    const bool set = mask.inside(x, y) && mask(x, y) != 0;
    if (own) {
      if (!set) own = false;
      else if (j > ownReach) return std::nullopt;
    } else if (set) {
      return std::min(reach, j - OtherFibreMarginPx);
    }
  }
  return reach;
}

// What one group's mean profile shows.
struct GroupEdges {
  bool found = false;
  bool neighbour = false;
  double width = 0.0;
  double first = 0.0, second = 0.0;  // along the normal from the group's middle station
  LocatedEdge firstEdge{}, secondEdge{};  // in the profile
  double twoStep = 0.0;  // the two edges' mean edge_two_step
  double rise = 0.0;
  double plateauMin = 1.0;
  // The highest level between the edges less the lowest, each a mean of three: a second
  // plateau (where two fibres overlap, one darker or brighter than either) shows here.
  double plateauStep = 0.0;
};

GroupEdges locateGroup(const std::vector<double>& levels, int centre, double sign) {
  GroupEdges g;
  const int size = int(levels.size());
  std::vector<double> slope(levels.size());
  signedSlope(levels, sign, slope);
  const std::optional<LocatedEdge> first = outermostPeak(slope, EdgeSlopeMargin, centre - 1);
  const double firstTwoStep = first ? secondStepShare(slope, EdgeSlopeMargin, centre - 1, *first) : 0.0;
  signedSlope(levels, -sign, slope);
  const std::optional<LocatedEdge> second = outermostPeak(slope, size - 1 - EdgeSlopeMargin, centre + 1);
  if (!first || !second) return g;
  g.firstEdge = *first;
  g.secondEdge = *second;
  g.twoStep = (firstTwoStep + secondStepShare(slope, size - 1 - EdgeSlopeMargin, centre + 1, *second)) / 2.0;
  // The levels with the fibre's side up.
  const auto level = [&](int i) { return sign * levels[std::size_t(i)]; };
  const auto medianOf = [&](int from, int to) {
    std::vector<double> values;
    values.reserve(std::size_t(std::max(0, std::min(size - 1, to) - std::max(0, from) + 1)));
    for (int i = std::max(0, from); i <= std::min(size - 1, to); ++i) values.push_back(level(i));
    return values.empty() ? std::optional<double>() : std::optional<double>(median(std::move(values)));
  };
  const int firstOutside = int(std::floor(first->index)) - 3;
  const int secondOutside = int(std::ceil(second->index)) + 3;
  const double backgroundFirst = medianOf(0, firstOutside).value_or(level(0));
  const double backgroundSecond = medianOf(secondOutside, size - 1).value_or(level(size - 1));
  const double background = (backgroundFirst + backgroundSecond) / 2.0;
  const double fibre = medianOf(int(std::ceil(first->index)) + 2, int(std::floor(second->index)) - 2).value_or(level(centre));
  const double contrast = fibre - background;
  if (!(contrast > 0.0) || std::min(first->slope, second->slope) < MinEdgeSlopeShare * contrast) return g;
  g.found = true;
  g.first = first->index - double(centre);
  g.second = second->index - double(centre);
  g.width = second->index - first->index;
  g.rise = contrast / (0.5 * (first->slope + second->slope));
  // Another fibre beyond an edge: the background differs side to side, or rises towards the
  // fibre's level beyond the edge.
  double beyond = 0.0;
  for (int i = 0; i <= firstOutside; ++i) beyond = std::max(beyond, level(i) - backgroundFirst);
  for (int i = std::max(0, secondOutside); i < size; ++i) beyond = std::max(beyond, level(i) - backgroundSecond);
  g.neighbour = std::abs(backgroundFirst - backgroundSecond) > 0.3 * contrast || beyond > 0.5 * contrast;
  const double keepOut = 1.5 * g.rise + 2.0;
  for (int i = int(std::ceil(first->index + keepOut)); i <= int(std::floor(second->index - keepOut)); ++i)
    g.plateauMin = std::min(g.plateauMin, (level(i) - background) / contrast);
  double lowest = 0.0, highest = 0.0;
  bool any = false;
  for (int i = int(std::ceil(first->index + keepOut)) + 1; i <= int(std::floor(second->index - keepOut)) - 1; ++i) {
    const double mean = (level(i - 1) + level(i) + level(i + 1)) / 3.0;
    lowest = any ? std::min(lowest, mean) : mean;
    highest = any ? std::max(highest, mean) : mean;
    any = true;
  }
  if (any) g.plateauStep = (highest - lowest) / contrast;
  return g;
}

// The sine of the angle between the principal axes of the two edges' points.
double divergence(const FibreSegment& segment) {
  const Station a = axisOf(segment.firstEdge, segment.directionX, -segment.directionY);
  const Station b = axisOf(segment.secondEdge, segment.directionX, -segment.directionY);
  return std::abs(a.dx * b.dy - a.dy * b.dx);
}

}  // namespace

const char* segmentReasonName(SegmentReason reason) {
  switch (reason) {
    case SegmentReason::None: return "";
    case SegmentReason::TooShort: return "too_short";
    case SegmentReason::NeighbourInProfile: return "neighbour_in_profile";
    case SegmentReason::EdgesNotFound: return "edges_not_found";
    case SegmentReason::NotOnePlateau: return "not_one_plateau";
    case SegmentReason::CurvatureTooHigh: return "curvature_too_high";
    case SegmentReason::EdgesNotParallel: return "edges_not_parallel";
    case SegmentReason::EdgesUncertain: return "edges_uncertain";
    case SegmentReason::FibresOverlap: return "fibres_overlap";
  }
  return "";
}

FibreSegment measureSegment(const GreyPlane& green, const GreyPlane& mask,
                            const ColumnPlane<std::int32_t>& squaredDistance, const SkeletonPath& path,
                            Polarity polarity) {
  FibreSegment segment;
  const std::vector<Pixel>& pixels = path.pixels;
  const int n = int(pixels.size());
  const auto radiusAt = [&](const Pixel& p) { return std::sqrt(double(squaredDistance(p.x, p.y))); };
  std::vector<double> radii;
  radii.reserve(pixels.size());
  for (const Pixel& p : pixels) radii.push_back(radiusAt(p));
  const double radius = median(std::move(radii));
  // Arc length along the skeleton at each pixel.
  std::vector<double> along(std::size_t(n), 0.0);
  for (int i = 1; i < n; ++i) {
    const Pixel& a = pixels[std::size_t(i - 1)];
    const Pixel& b = pixels[std::size_t(i)];
    along[std::size_t(i)] = along[std::size_t(i - 1)] + ((a.x != b.x && a.y != b.y) ? std::sqrt(2.0) : 1.0);
  }
  const double total = along.back();
  const double startClearance = path.startsAtJunction ? radiusAt(pixels.front()) : radius + EndClearancePx;
  const double endClearance = path.endsAtJunction ? radiusAt(pixels.back()) : radius + EndClearancePx;
  int first = 0, last = n - 1;
  while (first < n && along[std::size_t(first)] < startClearance) ++first;
  while (last >= 0 && total - along[std::size_t(last)] < endClearance) --last;

  const int halfWindow = std::max(3, int(std::lround(radius)));
  const int reach = int(std::ceil(radius)) + SegmentReachPx;
  const double sign = polarity == Polarity::Bright ? 1.0 : -1.0;
  const GreenLevels levels{green.cells.data(), green.height, green.width, green.height};

  std::vector<double> widths, rises, plateaus, plateauSteps, bends, twoSteps;
  int neighbours = 0;
  // The measured groups' profiles, for the fits of their edges' shape.
  struct MeasuredProfile {
    std::vector<double> levels, noise;
    int centre = 0;
    double first = 0.0, second = 0.0;
  };
  std::vector<MeasuredProfile> measured;
  std::vector<double> profile, spread;
  std::array<Station, SegmentGroupPositions> stations;
  const int ownReach = ownMaskReach(radius);
  for (int start = first; start + SegmentGroupPositions - 1 <= last; start += SegmentGroupPositions) {
    // The window every station's normal keeps clear of other fibres' masks.
    ProfileWindow window{reach, reach};
    bool atJunction = false;
    for (int i = 0; i < SegmentGroupPositions; ++i) {
      const Station& s = stations[std::size_t(i)] = stationAt(pixels, start + i, halfWindow);
      for (const double side : {-1.0, 1.0}) {
        const std::optional<int> clear = clearReach(mask, s, side, ownReach, reach);
        int& kept = side < 0.0 ? window.before : window.after;
        if (!clear) atJunction = true;
        else kept = std::min(kept, *clear);
      }
    }
    // Within a crossing or an overlap no width is defined.
    if (atJunction) continue;
    profile.assign(std::size_t(window.before + window.after + 1), 0.0);
    spread.assign(profile.size(), 0.0);
    bool inside = true;
    for (int i = 0; i < SegmentGroupPositions && inside; ++i) {
      const Station& s = stations[std::size_t(i)];
      const double nx = -s.dy, ny = s.dx;
      // The samples' coordinates run monotonically along the profile (each a rounded product
      // and sum): all lie inside when its two ends do.
      const double firstT = double(-window.before), lastT = double(window.after);
      inside = levels.at(s.x + firstT * nx, s.y + firstT * ny) && levels.at(s.x + lastT * nx, s.y + lastT * ny);
      // Half the difference of the even stations' mean profile and the odd ones': the edges
      // cancel, the noise stays.
      const double parity = i % 2 == 0 ? 1.0 : -1.0;
      for (int j = -window.before; j <= window.after && inside; ++j) {
        const double t = double(j);
        // (-l) / n is -(l / n) exactly: one division serves both.
        const double share = levels.levelInside(s.x + t * nx, s.y + t * ny) / double(SegmentGroupPositions);
        profile[std::size_t(j + window.before)] += share;
        spread[std::size_t(j + window.before)] += parity * share;
      }
    }
    if (!inside) continue;
    ++segment.groups;
    segment.lengthPx += along[std::size_t(std::min(start + SegmentGroupPositions, n - 1))] - along[std::size_t(start)];
    // Too little background left between this fibre's edge and another's.
    if (std::min(window.before, window.after) < int(std::ceil(radius)) + MinBackgroundPx) {
      ++neighbours;
      continue;
    }
    const GroupEdges g = locateGroup(profile, window.before, sign);
    if (!g.found) continue;
    if (g.neighbour) {
      ++neighbours;
      continue;
    }
    const Station& middle = stations[SegmentGroupPositions / 2];

    // The turn of the direction over a width either side of the group's middle (over less, a
    // wide fibre's skeleton wiggles more than it bends), from stations whose windows stay off
    // the skeleton's ends, which bend towards the corners of a wide fibre.
    const int middleIndex = start + SegmentGroupPositions / 2;
    const int baseline = std::max(SegmentGroupPositions / 2, int(std::lround(g.width)));
    const int before = std::min(middleIndex, std::max({first, halfWindow, middleIndex - baseline}));
    const int after = std::max(middleIndex, std::min({last, n - 1 - halfWindow, middleIndex + baseline}));
    if (after - before >= SegmentGroupPositions) {
      const Station a = stationAt(pixels, before, halfWindow);
      const Station b = stationAt(pixels, after, halfWindow);
      const double arc = along[std::size_t(after)] - along[std::size_t(before)];
      bends.push_back(std::abs(a.dx * b.dy - a.dy * b.dx) / arc);
    }
    widths.push_back(g.width);
    rises.push_back(g.rise);
    twoSteps.push_back(g.twoStep);
    measured.push_back({profile, spread, window.before, g.firstEdge.index, g.secondEdge.index});
    plateaus.push_back(g.plateauMin);
    plateauSteps.push_back(g.plateauStep);
    segment.firstEdge.push_back({middle.x - g.first * middle.dy, middle.y + g.first * middle.dx});
    segment.secondEdge.push_back({middle.x - g.second * middle.dy, middle.y + g.second * middle.dx});
  }
  segment.measuredGroups = int(widths.size());

  // Where the segment lies and which way it runs: the middle and the principal axis of the
  // measured groups' midways between their edges where there are two, else of the skeleton
  // (whose ends bend towards the corners of a wide fibre, and which may run on along the border).
  if (segment.lengthPx > 0.0) {
    Station whole = stationAt(pixels, (first + last) / 2, std::max(halfWindow, (last - first) / 2));
    if (segment.firstEdge.size() >= 2) {
      std::vector<EdgePoint> midways;
      for (std::size_t k = 0; k < segment.firstEdge.size(); ++k)
        midways.push_back({(segment.firstEdge[k].x + segment.secondEdge[k].x) / 2.0,
                           (segment.firstEdge[k].y + segment.secondEdge[k].y) / 2.0});
      whole = axisOf(midways, whole.dx, whole.dy);
    }
    segment.centreX = whole.x;
    segment.centreY = whole.y;
    segment.directionX = whole.dx;
    segment.directionY = -whole.dy;
    segment.orientationDeg = orientationDegrees(whole.dx, whole.dy);
  }
  if (segment.groups < MinSegmentGroups) {
    segment.reason = SegmentReason::TooShort;
    if (widths.empty()) return segment;
  }
  // As the chain's rule has it, the groups' own uncertainty (2 u_edge) decides whether the
  // edges were measured; what the median cannot show only widens the stated uncertainty.
  double edgeUncertaintyPx = 0.0;
  if (!widths.empty()) {
    segment.widthPx = median(widths);
    std::vector<double> deviations;
    for (double w : widths) deviations.push_back(std::abs(w - segment.widthPx));
    segment.widthSdPx = 1.4826 * median(std::move(deviations));
    segment.edgeRisePx = median(std::move(rises));
    segment.plateauMin = median(std::move(plateaus));
    // The uncertainty the chain's edge measurement states, from the same figures: the
    // median's standard error, the bias the groups share (an edge of two steps most), the
    // edges' departure from one blurred step and the part of the spread that drifts along.
    EdgeMeasurement edges;
    edges.foundGroups = int(widths.size());
    edges.widthSdPx = segment.widthSdPx;
    edges.edgeRisePx = segment.edgeRisePx;
    edges.twoStepShare = median(std::move(twoSteps));
    if (widths.size() >= 3) {
      std::vector<double> steps;
      for (std::size_t k = 1; k < widths.size(); ++k) steps.push_back(std::abs(widths[k] - widths[k - 1]));
      const double noise = 1.4826 * median(std::move(steps)) / std::sqrt(2.0);
      edges.widthDriftPx = std::sqrt(std::max(0.0, segment.widthSdPx * segment.widthSdPx - noise * noise));
    }
    const double sigma = segment.edgeRisePx * InverseSqrtTwoPi;
    std::vector<double> residuals, slopes, noise, offsets;
    // The edges' shape from SegmentShapeGroups groups spread along the segment: enough for
    // the medians, at a cost that does not grow with its length.
    const std::size_t shapeStep = std::max<std::size_t>(1, measured.size() / SegmentShapeGroups);
    for (std::size_t k = 0; k < measured.size(); k += shapeStep) {
      const MeasuredProfile& m = measured[k];
      const int last = int(m.levels.size()) - 1;
      for (const auto& [from, to, index, inwards] :
           {std::tuple{0, m.centre, m.first, 1.0}, std::tuple{m.centre, last, m.second, -1.0}}) {
        const std::optional<StepFit> fit = fitBlurredStep(m.levels, from, to, index, sigma);
        if (!fit || !(fit->steepestSlope > 0.0)) continue;
        residuals.push_back(fit->residualVariance);
        slopes.push_back(fit->steepestSlope);
        offsets.push_back(inwards * (fit->centre - index));
        for (int i = from; i <= to; ++i) noise.push_back(m.noise[std::size_t(i)] * m.noise[std::size_t(i)]);
      }
    }
    if (!residuals.empty()) {
      const EdgeShape shape = edgeShapeOf(residuals, slopes, noise, offsets);
      edges.misfitPx = shape.misfitPx;
      edges.fitOffsetPx = shape.centreOffsetPx;
    }
    const EdgeUncertainty u = edgeUncertaintyOf(edges);
    segment.uncertaintyPx = 2.0 * std::sqrt(u.edgePx * u.edgePx + u.hiddenPx * u.hiddenPx);
    edgeUncertaintyPx = 2.0 * u.edgePx;
  }
  if (segment.reason != SegmentReason::None) return segment;
  const double groups = double(segment.groups);
  if (double(neighbours) > MaxNeighbourShare * groups)
    segment.reason = SegmentReason::NeighbourInProfile;
  else if (double(widths.size()) < MinGroupShare * groups || int(widths.size()) < MinSegmentGroups)
    segment.reason = SegmentReason::EdgesNotFound;
  else if (segment.plateauMin < MinSegmentPlateau || median(plateauSteps) > MaxPlateauStep)
    segment.reason = SegmentReason::NotOnePlateau;
  else if (!bends.empty() && *std::max_element(bends.begin(), bends.end()) * segment.widthPx > MaxBendPerWidth)
    segment.reason = SegmentReason::CurvatureTooHigh;
  else if (divergence(segment) > MaxEdgeDivergence)
    segment.reason = SegmentReason::EdgesNotParallel;
  else if (edgeUncertaintyPx > MaxSegmentUncertaintyPx)
    segment.reason = SegmentReason::EdgesUncertain;
  return segment;
}

}  // namespace merovac

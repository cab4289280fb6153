#include "quality/edge_measurement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "parallel/parallel_ranges.hpp"

namespace merovac {
namespace {

// A profile across one edge: 2 * EdgeReachPx + 1 levels spaced 1 px along the normal, from
// the outside of the fibre inwards for the upper edge, from the inside outwards for the lower.
constexpr int ProfileLength = 2 * EdgeReachPx + 1;
using Profile = std::array<double, ProfileLength>;
constexpr int Margin = EdgeSlopeMargin;
// A bilinear sample costs about as much as this many cells of a filter pass: what decides how
// many threads share the samples of the groups and of the plateau.
constexpr int CellsPerSample = 16;
// The median of each prefix first..first+i of the values, in one pass: each value inserted in
// order into a sorted list.
template <typename Iterator>
std::vector<double> runningMedians(Iterator first, Iterator last) {
  std::vector<double> sorted, medians;
  for (; first != last; ++first) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), *first), *first);
    const std::size_t middle = sorted.size() / 2;
    medians.push_back(sorted.size() % 2 == 1 ? sorted[middle]
                                             : (sorted[middle - 1] + sorted[middle]) / 2.0);
  }
  return medians;
}

// The two fitted lines and the normal (nx, ny) of their mean direction, pointing from the upper
// line down. Every profile runs along that normal from a point on the upper line.
struct FibreGeometry {
  double aU = 0.0, bU = 0.0, aL = 0.0, bL = 0.0;
  double nx = 0.0, ny = 0.0;
  double towardsLower = 0.0;  // > 0: the lines are within 90 degrees of each other

  FibreGeometry(FittedLine upper, FittedLine lower)
      : aU(upper.a), bU(upper.b), aL(lower.a), bL(lower.b) {
    const double cU = std::sqrt(1.0 + aU * aU), cL = std::sqrt(1.0 + aL * aL);
    const double ux = 1.0 / cU + 1.0 / cL, uy = aU / cU + aL / cL;
    const double length = std::sqrt(ux * ux + uy * uy);
    nx = -uy / length;
    ny = ux / length;
    towardsLower = ny - aL * nx;
  }
  double upperY(double x) const { return aU * x + bU; }
  // Along the normal from column x's point on the upper line to the lower line.
  double lowerDistance(double x) const { return (aL * x + bL - upperY(x)) / towardsLower; }
  // The level t px along the normal from column x's point on the upper line.
  std::optional<double> levelAt(const GreenLevels& green, double x, double t) const {
    return green.at(x + t * nx, upperY(x) + t * ny);
  }
  // The same where the point is known to lie within the pixels' centres.
  double levelInside(const GreenLevels& green, double x, double t) const {
    return green.levelInside(x + t * nx, upperY(x) + t * ny);
  }
};

struct Group {
  int firstColumn = 0;
  double lowerDistance = 0.0;  // the mean distance from the upper line to the lower one
  // The columns' mean profiles, centred `upperShift` and `lowerShift` px along the normal from
  // the lines (inwards positive for the upper, outwards for the lower one).
  double upperShift = 0.0, lowerShift = 0.0;
  Profile upper{};
  Profile lower{};
  // Half the difference of the even columns' mean profiles and the odd ones': its noise is the
  // mean profiles' noise, and it holds nothing of the edges.
  Profile upperSpread{};
  Profile lowerSpread{};
  int middleColumn() const { return firstColumn + EdgeGroupColumns / 2; }
  // From the profiles' centres to their middle, no further in.
  int halfway() const { return int(std::floor((lowerDistance + lowerShift - upperShift) / 2.0)); }
};

// Sampling: each column's profiles are centred on its point on the upper line and on the point
// where the normal from there meets the lower line, each moved by the group's shift. False
// when a profile leaves the picture.
bool sampleGroup(const GreenLevels& green, const FibreGeometry& geometry, Group& group) {
  group.upper.fill(0.0);
  group.lower.fill(0.0);
  group.upperSpread.fill(0.0);
  group.lowerSpread.fill(0.0);
  group.lowerDistance = 0.0;
  for (int x = group.firstColumn; x < group.firstColumn + EdgeGroupColumns; ++x) {
    const double parity = (x - group.firstColumn) % 2 == 0 ? 1.0 : -1.0;
    const double distance = geometry.lowerDistance(double(x));
    group.lowerDistance += distance / double(EdgeGroupColumns);
    // A profile's points move one way along each axis: inside at both ends, inside throughout.
    const double ends[] = {double(-EdgeReachPx), double(EdgeReachPx)};
    for (const double t : ends)
      if (!geometry.levelAt(green, double(x), t + group.upperShift) ||
          !geometry.levelAt(green, double(x), distance + group.lowerShift + t))
        return false;
    for (int i = 0; i < ProfileLength; ++i) {
      const double t = double(i - EdgeReachPx);
      const double up = geometry.levelInside(green, double(x), t + group.upperShift);
      const double low = geometry.levelInside(green, double(x), distance + group.lowerShift + t);
      group.upper[i] += up / double(EdgeGroupColumns);
      group.lower[i] += low / double(EdgeGroupColumns);
      group.upperSpread[i] += parity * up / double(EdgeGroupColumns);
      group.lowerSpread[i] += parity * low / double(EdgeGroupColumns);
    }
  }
  return true;
}

// The groups of columns whose profiles lie inside the picture. Each group is sampled on its
// own, so the threads share them; the kept ones are gathered in the order of their columns.
std::vector<Group> sampleGroups(const GreenLevels& green, const FibreGeometry& geometry) {
  const int count = green.W / EdgeGroupColumns;
  std::vector<Group> all(static_cast<std::size_t>(count));
  std::vector<char> kept(all.size());
  parallelRanges(0, count - 1, EdgeGroupColumns * ProfileLength * 2 * CellsPerSample,
                 [&](int, int begin, int end) {
                   for (int k = begin; k < end; ++k) {
                     Group& group = all[std::size_t(k)];
                     group.firstColumn = k * EdgeGroupColumns;
                     // A fibre thinner than the smoothing's reach has no edges to tell apart.
                     kept[std::size_t(k)] = sampleGroup(green, geometry, group) &&
                                            group.lowerDistance >= double(2 * Margin);
                   }
                 });
  std::vector<Group> groups;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (kept[k]) groups.push_back(all[k]);
  return groups;
}

// The fibre's side against the background's: inside minus outside, the inside taken no further
// than the middle between the lines; the median over both edges of every group.
double fibreContrast(const std::vector<Group>& groups) {
  std::vector<double> steps;
  for (const Group& g : groups) {
    const int halfway = g.halfway();
    steps.push_back(g.upper[std::min(ProfileLength - 1, EdgeReachPx + halfway)] - g.upper[0]);
    steps.push_back(g.lower[std::max(0, EdgeReachPx - halfway)] - g.lower[ProfileLength - 1]);
  }
  return median(steps);
}

// The smoothed derivative of a profile, times `sign`.
Profile slopeOf(const Profile& levels, double sign) {
  Profile slope{};
  signedSlope(levels, sign, slope);
  return slope;
}

// A group's two edges.
struct Edges {
  LocatedEdge top, bottom;
  double topShare = 0.0, bottomShare = 0.0;  // edge_two_step of each
};

// Locating: each edge the outermost adequate peak of its profile's signed slope, no further in
// than the middle between the two profiles' centres; none unless both are at least `minSlope`.
// `sign` is the fibre's side against the background's.
std::optional<Edges> locateEdges(const Group& g, double sign, double minSlope) {
  const int halfway = g.halfway();
  const int upperLast = std::min(ProfileLength - 1 - Margin, EdgeReachPx + halfway - 1);
  const int lowerFirst = std::max(Margin, EdgeReachPx - halfway + 1);
  // Profiles moved after a bent fibre's edges until their centres crossed leave no room.
  if (upperLast < Margin || lowerFirst > ProfileLength - 1 - Margin) return std::nullopt;
  const Profile topSlope = slopeOf(g.upper, sign);
  const Profile bottomSlope = slopeOf(g.lower, -sign);
  const std::optional<LocatedEdge> top = outermostPeak(topSlope, Margin, upperLast);
  const std::optional<LocatedEdge> bottom =
      outermostPeak(bottomSlope, ProfileLength - 1 - Margin, lowerFirst);
  if (!top || !bottom || top->slope < minSlope || bottom->slope < minSlope) return std::nullopt;
  return Edges{*top, *bottom, secondStepShare(topSlope, Margin, upperLast, *top),
               secondStepShare(bottomSlope, ProfileLength - 1 - Margin, lowerFirst, *bottom)};
}

// A group's located edges along the normal from the upper line.
struct Found {
  double topT = 0.0, bottomT = 0.0;
  bool found = false;
};

// What following yields: each group's edges, and the slopes and two-step shares of all of them.
struct Followed {
  std::vector<Found> found;
  std::vector<double> slopes, twoSteps;
};

// Following: the edges are followed from the group whose edges are steepest outwards, both
// ways: a group's profiles are centred where its neighbour found the edge once that lies more
// than TrackSlackPx off its line, so that a bent fibre's edges stay in reach where the straight
// lines leave them. Only an edge at least TrackStrengthShare as steep as the first group's
// moves the profiles: where the fibre has left the profile, what it finds is noise. None when
// no group has both edges.
std::optional<Followed> followEdges(const GreenLevels& green, const FibreGeometry& geometry,
                                    std::vector<Group>& groups, double sign, double minSlope) {
  constexpr double TrackSlackPx = 3.0;
  constexpr double TrackStrengthShare = 0.5;
  // Each group's edges where the lines put its profiles, kept for the groups whose profiles
  // stay there.
  std::vector<std::optional<Edges>> alongLines(groups.size());
  std::size_t start = 0;
  double startTop = 0.0, startBottom = 0.0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const std::optional<Edges>& e = alongLines[k] = locateEdges(groups[k], sign, minSlope);
    if (e && std::min(e->top.slope, e->bottom.slope) > std::min(startTop, startBottom)) {
      start = k;
      startTop = e->top.slope;
      startBottom = e->bottom.slope;
    }
  }
  if (startTop == 0.0) return std::nullopt;
  Followed result;
  result.found.resize(groups.size());
  const auto follow = [&](std::size_t from, std::ptrdiff_t step) {
    double upperShift = 0.0, lowerShift = 0.0;
    for (std::ptrdiff_t k = std::ptrdiff_t(from); k >= 0 && k < std::ptrdiff_t(groups.size());
         k += step) {
      Group& g = groups[std::size_t(k)];
      const bool moved = upperShift != g.upperShift || lowerShift != g.lowerShift;
      if (moved) {
        g.upperShift = upperShift;
        g.lowerShift = lowerShift;
        if (!sampleGroup(green, geometry, g)) continue;
      }
      const std::optional<Edges> e =
          moved ? locateEdges(g, sign, minSlope) : alongLines[std::size_t(k)];
      if (!e) continue;
      Found& f = result.found[std::size_t(k)];
      f.found = true;
      f.topT = g.upperShift + e->top.index - double(EdgeReachPx);
      f.bottomT = g.lowerDistance + g.lowerShift + e->bottom.index - double(EdgeReachPx);
      result.twoSteps.push_back(e->topShare);
      result.twoSteps.push_back(e->bottomShare);
      result.slopes.push_back(e->top.slope);
      result.slopes.push_back(e->bottom.slope);
      if (std::abs(f.topT - upperShift) > TrackSlackPx &&
          e->top.slope >= TrackStrengthShare * startTop)
        upperShift = f.topT;
      if (std::abs(f.bottomT - g.lowerDistance - lowerShift) > TrackSlackPx &&
          e->bottom.slope >= TrackStrengthShare * startBottom)
        lowerShift = f.bottomT - g.lowerDistance;
    }
  };
  follow(start, 1);
  if (start > 0) follow(start - 1, -1);
  return result;
}

// The edges' fits and the whole profile take about ShapeGroups groups spread evenly along the
// fibre (all of them on a narrow picture), where their edges were found: enough for their
// medians, at a cost that does not grow with the picture.
constexpr std::size_t ShapeGroups = 16;
std::size_t shapeGroupStep(const std::vector<Group>& groups) {
  return std::max<std::size_t>(1, groups.size() / ShapeGroups);
}

// Fitting: those groups' two edge profiles fitted with the blurred step, each up
// to the middle between the profiles' centres. The fits' median residual variance against the
// profiles' noise, the noise's taken from the even and odd columns' difference in the same
// windows (its median square over the median of a squared standard normal): the residual beyond
// ExplainedResidualRatio times the noise, over the fits' median steepest slope, in pixels; and
// how far the fitted step's centre lies from the located edge, the median over both edges.
std::optional<EdgeShape> fitEdgeShapes(const std::vector<Group>& groups,
                                      const std::vector<Found>& found, double risePx) {
  const double sigma = risePx * InverseSqrtTwoPi;
  std::vector<double> residuals, slopes, noise, offsets;
  for (std::size_t k = 0; k < groups.size(); k += shapeGroupStep(groups)) {
    if (!found[k].found) continue;
    const Group& g = groups[k];
    const int halfway = g.halfway();
    const int upperLast = std::min(ProfileLength - 1, EdgeReachPx + halfway);
    const int lowerFirst = std::max(0, EdgeReachPx - halfway);
    const double topIndex = found[k].topT - g.upperShift + double(EdgeReachPx);
    const double bottomIndex =
        found[k].bottomT - g.lowerDistance - g.lowerShift + double(EdgeReachPx);
    for (const auto& [levels, spread, first, last, index, inwards] :
         {std::tuple{&g.upper, &g.upperSpread, 0, upperLast, topIndex, 1.0},
          std::tuple{&g.lower, &g.lowerSpread, lowerFirst, ProfileLength - 1, bottomIndex, -1.0}}) {
      const std::optional<StepFit> fit = fitBlurredStep(*levels, first, last, index, sigma);
      if (!fit || !(fit->steepestSlope > 0.0)) continue;
      residuals.push_back(fit->residualVariance);
      slopes.push_back(fit->steepestSlope);
      offsets.push_back(inwards * (fit->centre - index));
      for (int i = first; i <= last; ++i) noise.push_back((*spread)[i] * (*spread)[i]);
    }
  }
  if (residuals.empty()) return std::nullopt;
  return edgeShapeOf(residuals, slopes, noise, offsets);
}

// The widths' figures: their median, spread and drift, the lines' offsets and the groups'
// widths along the fibre.
void summariseWidths(const std::vector<Group>& groups, const std::vector<Found>& found,
                     EdgeMeasurement& result) {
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
  if (widths.empty()) return;
  result.measured = true;
  result.widthPx = median(widths);
  std::vector<double> deviations;
  for (double w : widths) deviations.push_back(std::abs(w - result.widthPx));
  result.widthSdPx = 1.4826 * median(deviations);
  // The part of that spread that changes slowly along the fibre: the noise alone makes
  // neighbouring groups differ as much as any two.
  if (widths.size() >= 3) {
    std::vector<double> steps;
    for (std::size_t k = 1; k < widths.size(); ++k)
      steps.push_back(std::abs(widths[k] - widths[k - 1]));
    const double noise = 1.4826 * median(steps) / std::sqrt(2.0);
    result.widthDriftPx =
        std::sqrt(std::max(0.0, result.widthSdPx * result.widthSdPx - noise * noise));
  }
  result.upperLineOffsetPx = median(upperOffsets);
  result.lowerLineOffsetPx = median(lowerOffsets);
}

// The plateau: every other found group's middle column sampled between its located edges, left
// out within PlateauKeepOut of either edge, in as many steps as the fibre has pixels; the median
// of each step over the groups. The lowest step relative to the background's and the fibre's
// level (plateau_min); the deepest dip, each step against the lower of the median steps on
// either side of it (plateau_dip), and how far the steps next to the edges lie below the
// highest one, as a share of it: a layer inside the fibre. None when nothing is left between
// the edges.
struct Plateau {
  double lowest = 1.0;
  double dip = 1.0;
  double dipOffset = 0.0;
  double notch = 1.0;
  double secondNotch = 1.0;
  double notchWidthPx = 0.0;
  double innerStep = 0.0;
};

// The plateau's steps per pixel: fine enough that a notch as narrow as a sharp edge's rise
// shows its bottom.
constexpr double PlateauStepsPerPx = 2.0;

// The deepest narrow notch among the plateau's shares, `reach` steps either side, none nearer
// than `reach` to the plateau's ends; and the deepest further than 2 * `reach` from it, 0 on a
// plateau shorter than NotchRoomReaches reaches, too short to tell one notch from several. One
// notch alone is where two fibres meet; texture and a lens leave several.
constexpr int NotchRoomReaches = 6;
struct Notches {
  double deepest = 1.0;
  double second = 1.0;
  double widthPx = 0.0;  // of the deepest, at half its depth
};

Notches deepestNotches(const std::vector<double>& share, int reach) {
  const int count = int(share.size());
  std::vector<double> depth(share.size(), 1.0), sides(share.size(), 0.0);
  for (int b = reach; b + reach < count; ++b) {
    const auto highest = [&](int first, int last) {
      return *std::max_element(share.begin() + first, share.begin() + last);
    };
    const std::size_t i = std::size_t(b);
    sides[i] = std::min(highest(b - reach, b), highest(b + 1, b + 1 + reach));
    depth[i] = std::min(1.0, sides[i] > 0.0 ? share[i] / sides[i] : 0.0);
  }
  Notches notches;
  if (depth.empty()) return notches;
  const auto deepest = std::min_element(depth.begin(), depth.end());
  notches.deepest = *deepest;
  const int at = int(deepest - depth.begin());
  // The steps around it below halfway between its bottom and its sides.
  const double half = (share[std::size_t(at)] + sides[std::size_t(at)]) / 2.0;
  int left = at, right = at;
  while (left > 0 && share[std::size_t(left - 1)] < half) --left;
  while (right + 1 < count && share[std::size_t(right + 1)] < half) ++right;
  notches.widthPx = double(right - left + 1) / PlateauStepsPerPx;
  if (count < NotchRoomReaches * reach) {
    notches.second = 0.0;
    return notches;
  }
  for (int b = 0; b < count; ++b)
    if (std::abs(b - at) > 2 * reach) notches.second = std::min(notches.second, depth[std::size_t(b)]);
  return notches;
}

double plateauKeepOut(const EdgeMeasurement& edges) {
  return 1.5 * edges.edgeRisePx + 2.0;
}

std::optional<Plateau> measurePlateau(const GreenLevels& green, const FibreGeometry& geometry,
                                      const std::vector<Group>& groups,
                                      const std::vector<Found>& found,
                                      const EdgeMeasurement& edges) {
  const double keepOut = plateauKeepOut(edges);
  // No plateau longer than the picture's diagonal lies inside it: lines far apart leave none.
  const double span = edges.widthPx - 2.0 * keepOut;
  if (!(span >= 1.0 / PlateauStepsPerPx &&
        span * span <= double(green.W) * double(green.W) + double(green.H) * double(green.H)))
    return std::nullopt;
  const int bins = int(std::floor(PlateauStepsPerPx * span));
  std::vector<std::size_t> sampled;
  std::vector<double> outside;
  for (std::size_t k = 0; k < groups.size(); k += 2) {
    if (!found[k].found) continue;
    sampled.push_back(k);
    outside.push_back(groups[k].upper[0]);
    outside.push_back(groups[k].lower[ProfileLength - 1]);
  }
  // Each step is sampled in every group and its median taken on its own, so the threads share
  // the steps; the levels are taken in the groups' order, into one buffer per thread made
  // beforehand, and each step's median is looked for near the step before's first.
  const std::size_t threads = static_cast<std::size_t>(filterThreads());
  std::vector<std::vector<double>> buffers(threads), nearMiddle(threads);
  for (std::vector<double>& bin : buffers) bin.reserve(sampled.size());
  for (std::vector<double>& kept : nearMiddle) kept.resize(sampled.size());
  std::vector<std::optional<double>> medians(static_cast<std::size_t>(bins));
  // A step's median costs about twice its samples.
  parallelRanges(0, bins - 1, 3 * int(sampled.size()) * CellsPerSample, [&](int part, int begin, int end) {
    std::vector<double>& bin = buffers[std::size_t(part)];
    const std::span<double> kept = nearMiddle[std::size_t(part)];
    // How far from the step before's median this one is looked for: twice as far after a
    // miss (the levels are finite: a reach wide enough keeps them all), half as far while the
    // values kept are many more than the middle needs; all of them without a step before.
    double reach = 1.0;
    for (int b = begin; b < end; ++b) {
      bin.clear();
      for (const std::size_t k : sampled) {
        const double top = found[k].topT + keepOut;
        const double bottom = found[k].bottomT - keepOut;
        const double t = top + (double(b) + 0.5) * (bottom - top) / double(bins);
        if (const std::optional<double> level =
                geometry.levelAt(green, double(groups[k].middleColumn()), t))
          bin.push_back(*level);
      }
      if (bin.empty()) continue;
      const std::optional<double> before = b > begin ? medians[std::size_t(b - 1)] : std::nullopt;
      if (!before) reach = std::numeric_limits<double>::infinity();
      const double guess = before.value_or(0.0);
      MedianWithin near;
      while (!(near = medianWithin(bin, guess - reach, guess + reach, kept)).median) reach *= 2.0;
      reach = !before ? 1.0 : 8 * near.kept > bin.size() ? reach / 2.0 : reach;
      medians[std::size_t(b)] = near.median;
    }
  });
  std::vector<double> plateau;
  for (const std::optional<double>& level : medians)
    if (level) plateau.push_back(*level);
  if (plateau.empty()) return std::nullopt;
  const double background = median(outside);
  const double fibre = median(plateau);
  if (fibre == background) return std::nullopt;
  Plateau result;
  std::vector<double> share;
  for (double level : plateau) share.push_back((level - background) / (fibre - background));
  for (double level : share) result.lowest = std::min(result.lowest, level);
  // Against the lower of the median levels on either side: a layer's rise towards the middle
  // is no dip, nor is texture, a gap between two fibres is.
  const std::vector<double> before = runningMedians(share.begin(), share.end());
  const std::vector<double> after = runningMedians(share.rbegin(), share.rend());
  for (std::size_t b = 0; b < share.size(); ++b) {
    const double sides = std::min(before[b], after[share.size() - 1 - b]);
    const double dip = sides > 0.0 ? share[b] / sides : 0.0;
    if (dip < result.dip) {
      result.dip = dip;
      result.dipOffset = std::abs(2.0 * (double(b) + 0.5) / double(share.size()) - 1.0);
    }
  }
  const Notches notches =
      deepestNotches(share, int(std::min(std::ceil(PlateauStepsPerPx * (edges.edgeRisePx + 1.0)),
                                         double(share.size()))));
  result.notch = notches.deepest;
  result.secondNotch = notches.second;
  result.notchWidthPx = notches.widthPx;
  const double top = *std::max_element(share.begin(), share.end());
  if (top > 0.0) result.innerStep = std::min(top - share.front(), top - share.back()) / top;
  return result;
}

// The whole profile across the fibre: those groups' middle columns sampled outwards
// from just inside each located edge, as far as OuterReachShare of the width beyond it, and
// smoothed. The background is the profile's median level beyond OuterBackgroundShare of the
// width, the fibre's the level just inside the edge. Where the level just outside the edge still
// stands LayerShare of the way from background to fibre, a layer lies outside the edge, and the
// fibre's outer edge is where the level falls to half of that; otherwise the located edge is
// the outer one.
struct OuterEdges {
  std::optional<double> widthPx;  // the median of the groups' outer widths, when most have one
  bool layerOutside = false;      // in most groups' profiles
};

OuterEdges measureOuterEdges(const GreenLevels& green, const FibreGeometry& geometry,
                             const std::vector<Group>& groups, const std::vector<Found>& found,
                             const EdgeMeasurement& edges, double sign, double contrast) {
  // Lines further apart than the picture's diagonal leave no profile inside it.
  if (!(edges.widthPx * edges.widthPx <=
        double(green.W) * double(green.W) + double(green.H) * double(green.H)))
    return {};
  const double keep = std::min(plateauKeepOut(edges), edges.widthPx / 2.0);
  const double reach = std::max(double(EdgeReachPx), OuterReachShare * edges.widthPx);
  const double backgroundFrom =
      std::max(double(EdgeReachPx) / 2.0, OuterBackgroundShare * edges.widthPx);
  const int insideSamples = int(std::ceil(keep));
  const int samples = insideSamples + int(std::ceil(reach)) + 2 * EdgeSmoothingRadius + 1;
  // How far outside the located edge the layer lies, none where the profile ends first or
  // shows no contrast; `shoulders` gets the share at keep outside the edge.
  std::vector<double> level(static_cast<std::size_t>(samples)),
      smooth(static_cast<std::size_t>(samples));
  const auto outwards = [&](double x, double edgeT, double outward,
                            std::vector<double>& shoulders) -> std::optional<double> {
    int count = 0;
    for (; count < samples; ++count) {
      const double t = edgeT + outward * (double(count - EdgeSmoothingRadius - insideSamples));
      const std::optional<double> value = geometry.levelAt(green, x, t);
      if (!value) break;
      level[std::size_t(count)] = sign * *value;
    }
    const int first = EdgeSmoothingRadius, last = count - 1 - EdgeSmoothingRadius;
    const int edgeIndex = first + insideSamples, outsideIndex = edgeIndex + insideSamples;
    if (last <= outsideIndex) return std::nullopt;
    for (int i = first; i <= last; ++i) smooth[std::size_t(i)] = smoothedLevel(level, i);
    const int backgroundFirst =
        std::max(outsideIndex + 1, edgeIndex + int(std::ceil(backgroundFrom)));
    if (last - backgroundFirst < 2) return std::nullopt;
    const double fibre = smooth[std::size_t(first)];
    const double background =
        median(std::vector<double>(smooth.begin() + backgroundFirst, smooth.begin() + last + 1));
    if (!(fibre - background > 0.25 * std::abs(contrast))) return std::nullopt;
    const auto share = [&](int i) {
      return (smooth[std::size_t(i)] - background) / (fibre - background);
    };
    const double shoulder = share(outsideIndex);
    shoulders.push_back(shoulder);
    if (shoulder < LayerShare) return 0.0;
    for (int i = outsideIndex + 1; i <= last; ++i) {
      if (share(i) >= shoulder / 2.0) continue;
      const double part = (share(i - 1) - shoulder / 2.0) / (share(i - 1) - share(i));
      return double(i - 1 - edgeIndex) + part;
    }
    return std::nullopt;
  };
  std::vector<double> widths, shoulders;
  int examined = 0;
  for (std::size_t k = 0; k < groups.size(); k += shapeGroupStep(groups)) {
    if (!found[k].found) continue;
    ++examined;
    const double x = double(groups[k].middleColumn());
    const std::optional<double> top = outwards(x, found[k].topT, -1.0, shoulders);
    const std::optional<double> bottom = outwards(x, found[k].bottomT, 1.0, shoulders);
    if (top && bottom) widths.push_back(found[k].bottomT - found[k].topT + *top + *bottom);
  }
  OuterEdges result;
  if (!shoulders.empty()) result.layerOutside = median(shoulders) >= LayerShare;
  if (examined > 0 && 2 * int(widths.size()) > examined) result.widthPx = median(widths);
  return result;
}

}  // namespace

EdgeMeasurement measureEdges(GreenLevels green, FittedLine upperLine, FittedLine lowerLine) {
  EdgeMeasurement result;
  const FibreGeometry geometry(upperLine, lowerLine);
  if (!(geometry.towardsLower > 0.0)) return result;
  std::vector<Group> groups = sampleGroups(green, geometry);
  if (groups.empty()) return result;
  const double contrast = fibreContrast(groups);
  if (contrast == 0.0) return result;
  const double sign = contrast > 0.0 ? 1.0 : -1.0;
  const std::optional<Followed> followed =
      followEdges(green, geometry, groups, sign, MinEdgeSlopeShare * std::abs(contrast));
  if (!followed) return result;
  summariseWidths(groups, followed->found, result);
  if (!result.measured) return result;
  result.edgeRisePx = std::abs(contrast) / median(followed->slopes);
  result.twoStepShare = median(followed->twoSteps);
  if (const std::optional<EdgeShape> shape =
          fitEdgeShapes(groups, followed->found, result.edgeRisePx)) {
    result.misfitPx = shape->misfitPx;
    result.residualRatio = shape->residualRatio;
    result.fitOffsetPx = shape->centreOffsetPx;
  }
  const std::optional<Plateau> plateau =
      measurePlateau(green, geometry, groups, followed->found, result);
  if (plateau) {
    result.plateauMin = plateau->lowest;
    result.plateauDip = plateau->dip;
    result.dipOffset = plateau->dipOffset;
    result.plateauNotch = plateau->notch;
    result.secondNotch = plateau->secondNotch;
    result.notchWidthPx = plateau->notchWidthPx;
  }
  const OuterEdges outer =
      measureOuterEdges(green, geometry, groups, followed->found, result, sign, contrast);
  result.outerWidthPx = outer.widthPx;
  result.layers = outer.layerOutside || (plateau && plateau->innerStep >= LayerShare) ? 2 : 1;
  return result;
}

}  // namespace merovac

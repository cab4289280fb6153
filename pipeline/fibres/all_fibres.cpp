#include "fibres/all_fibres.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "fibres/distance_map.hpp"
#include "fibres/skeleton.hpp"
#include "parallel/parallel_ranges.hpp"
#include "quality/edge_location.hpp"

namespace merovac {

FibreWidthStatistics fibreWidthStatistics(const std::vector<FibreSegment>& segments, bool weighted) {
  std::vector<std::pair<double, double>> widths;  // width, weight
  for (const FibreSegment& s : segments)
    if (s.ok()) widths.push_back({s.widthPx, weighted ? s.lengthPx : 1.0});
  FibreWidthStatistics result;
  result.count = int(widths.size());
  if (widths.empty()) return result;
  std::sort(widths.begin(), widths.end());
  double total = 0.0, sum = 0.0;
  for (const auto& [w, weight] : widths) {
    total += weight;
    sum += weight * w;
  }
  result.mean = sum / total;
  double squares = 0.0;
  for (const auto& [w, weight] : widths) squares += weight * (w - result.mean) * (w - result.mean);
  const std::size_t n = widths.size();
  if (weighted) result.sd = std::sqrt(squares / total);
  else if (n > 1) result.sd = std::sqrt(squares / double(n - 1));
  const auto quantile = [&](double q) {
    if (weighted) {
      double reached = 0.0;
      for (const auto& [w, weight] : widths) {
        reached += weight;
        if (reached >= q * total) return w;
      }
      return widths.back().first;
    }
    const double h = double(n - 1) * q;
    const std::size_t low = std::size_t(std::floor(h));
    const std::size_t high = std::min(n - 1, low + 1);
    return widths[low].first + (h - double(low)) * (widths[high].first - widths[low].first);
  };
  result.median = quantile(0.5);
  result.p5 = quantile(0.05);
  result.p95 = quantile(0.95);
  return result;
}

double orderParameter(const std::vector<FibreSegment>& segments) {
  double c = 0.0, s = 0.0, total = 0.0;
  for (const FibreSegment& seg : segments) {
    if (!seg.ok()) continue;
    // cos 2t and sin 2t of the direction's unit vector.
    const double x = seg.directionX, y = seg.directionY;
    c += seg.lengthPx * (x * x - y * y);
    s += seg.lengthPx * (2.0 * x * y);
    total += seg.lengthPx;
  }
  return total > 0.0 ? std::sqrt(c * c + s * s) / total : 0.0;
}

std::array<int, OrientationBins> orientationHistogram(const std::vector<FibreSegment>& segments) {
  std::array<int, OrientationBins> bins{};
  for (const FibreSegment& s : segments)
    if (s.ok()) ++bins[std::size_t(std::clamp(int(s.orientationDeg / 10.0), 0, OrientationBins - 1))];
  return bins;
}

int FibreSurvey::okSegments() const {
  return int(std::count_if(segments.begin(), segments.end(), [](const FibreSegment& s) { return s.ok(); }));
}

namespace {

// A segment's end at a junction: the skeleton's pixel there, the junction's radius, and the
// segment's width: as measured, else the distance map's (twice its median along the
// skeleton, less the pixel the map counts from the edge).
struct JunctionEnd {
  std::size_t segment = 0;
  Pixel at{};
  double radius = 0.0;
  double width = 0.0;
};

// Two fibres overlapping at a small angle give one piece of skeleton, as wide as both, between
// junctions that split it into the two fibres' arms: an ok segment with, at its junctions, at
// least two other segments running within 45 degrees of it, every one narrower by more than
// OverlapWidthMarginPx, is suspect. A fibre crossed by others keeps its own width on the
// junction's far side.
constexpr double OverlapWidthMarginPx = 1.5;
constexpr double MinOverlapArmCosine = 0.7071;

void markOverlaps(std::vector<FibreSegment>& segments, const std::vector<JunctionEnd>& ends) {
  std::vector<int> arms(segments.size(), 0);
  std::vector<bool> narrower(segments.size(), true);
  for (const JunctionEnd& end : ends) {
    const FibreSegment& s = segments[end.segment];
    if (!s.ok()) continue;
    for (const JunctionEnd& other : ends) {
      if (other.segment == end.segment) continue;
      const double dx = double(other.at.x - end.at.x), dy = double(other.at.y - end.at.y);
      const double reach = std::max(end.radius, other.radius) + 2.0;
      if (dx * dx + dy * dy > reach * reach) continue;
      const FibreSegment& arm = segments[other.segment];
      if (std::abs(arm.directionX * s.directionX + arm.directionY * s.directionY) < MinOverlapArmCosine) continue;
      ++arms[end.segment];
      if (!(other.width < s.widthPx - OverlapWidthMarginPx)) narrower[end.segment] = false;
    }
  }
  for (std::size_t k = 0; k < segments.size(); ++k)
    if (arms[k] >= 2 && narrower[k]) segments[k].reason = SegmentReason::FibresOverlap;
}

}  // namespace

FibreSurvey measureAllFibres(const GreyPlane& green, Polarity polarity) {
  FibreSurvey survey;
  const FibreMask mask = findFibreMask(green, polarity);
  survey.polarity = mask.polarity;
  survey.threshold = mask.threshold;
  GreyPlane skeleton = thinToSkeleton(mask.mask);
  // The distances are read on the skeleton only.
  const ColumnPlane<std::int32_t> distance = squaredDistanceMapAt(mask.mask, skeleton);
  const std::vector<SkeletonPath> paths = skeletonPaths(std::move(skeleton), distance);
  // Each path is measured on its own: on the filters' threads, each a share of the skeleton's
  // pixels (a path goes with the share its first pixel falls in), then taken in the skeleton's
  // order whatever the number of threads.
  std::vector<int> startOf(paths.size() + 1, 0);
  for (std::size_t p = 0; p < paths.size(); ++p) startOf[p + 1] = startOf[p] + int(paths[p].pixels.size());
  std::vector<std::optional<FibreSegment>> measured(paths.size());
  std::mutex failing;
  std::exception_ptr failure;
  // A skeleton pixel's profile costs about as much as this many cells of a pass over a plane.
  constexpr int CellsPerPixel = 256;
  parallelRanges(0, startOf.back() - 1, CellsPerPixel, [&](int, int begin, int end) {
    try {
      for (auto p = std::size_t(std::lower_bound(startOf.begin(), startOf.end() - 1, begin) - startOf.begin());
           p < paths.size() && startOf[p] < end; ++p)
        if (paths[p].pixels.size() >= 3) measured[p] = measureSegment(green, mask.mask, distance, paths[p], survey.polarity);
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  std::vector<JunctionEnd> junctionEnds;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    std::optional<FibreSegment>& segment = measured[p];
    // Nothing of it lies outside the junctions and the border: no fibre to speak of.
    if (!segment || segment->lengthPx <= 0.0) continue;
    const SkeletonPath& path = paths[p];
    const std::size_t index = survey.segments.size();
    double width = segment->widthPx;
    if (segment->measuredGroups == 0) {
      std::vector<double> radii;
      for (const Pixel& pixel : path.pixels) radii.push_back(std::sqrt(double(distance(pixel.x, pixel.y))));
      width = 2.0 * median(std::move(radii)) - 1.0;
    }
    for (const auto& [atJunction, end] : {std::pair{path.startsAtJunction, path.pixels.front()},
                                          std::pair{path.endsAtJunction, path.pixels.back()}})
      if (atJunction) junctionEnds.push_back({index, end, std::sqrt(double(distance(end.x, end.y))), width});
    segment->id = int(index) + 1;
    survey.segments.push_back(std::move(*segment));
  }
  markOverlaps(survey.segments, junctionEnds);
  return survey;
}

}  // namespace merovac

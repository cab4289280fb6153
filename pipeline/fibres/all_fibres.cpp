#include "fibres/all_fibres.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>

#include "fibres/distance_map.hpp"
#include "fibres/skeleton.hpp"
#include "parallel/parallel_ranges.hpp"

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
        if (paths[p].pixels.size() >= 3) measured[p] = measureSegment(green, distance, paths[p], survey.polarity);
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  for (std::optional<FibreSegment>& segment : measured) {
    // Nothing of it lies outside the junctions and the border: no fibre to speak of.
    if (!segment || segment->lengthPx <= 0.0) continue;
    segment->id = int(survey.segments.size()) + 1;
    survey.segments.push_back(std::move(*segment));
  }
  return survey;
}

}  // namespace merovac

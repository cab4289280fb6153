#include "fibres/all_fibres.hpp"

#include <algorithm>
#include <cmath>

#include "fibres/distance_map.hpp"
#include "fibres/skeleton.hpp"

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
  const ColumnPlane<std::int32_t> distance = squaredDistanceMap(mask.mask);
  for (const SkeletonPath& path : skeletonPaths(thinToSkeleton(mask.mask), distance)) {
    if (path.pixels.size() < 3) continue;
    FibreSegment segment = measureSegment(green, mask.mask, distance, path, survey.polarity);
    // Nothing of it lies outside the junctions and the border: no fibre to speak of.
    if (segment.lengthPx <= 0.0) continue;
    segment.id = int(survey.segments.size()) + 1;
    survey.segments.push_back(std::move(segment));
  }
  return survey;
}

}  // namespace merovac

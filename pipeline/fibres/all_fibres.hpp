#pragma once

#include <array>
#include <vector>

#include "fibres/fibre_mask.hpp"
#include "fibres/grey_plane.hpp"
#include "fibres/segment_measurement.hpp"

namespace merovac {

// Every fibre of a picture, beside the chain (which measures the one across the middle
// column): the green levels' fibres found by a threshold (fibre_mask.hpp), thinned to a
// skeleton split at its junctions, each piece measured from its edges
// (segment_measurement.hpp). Where fibres cross or touch no width is defined: the pieces stop
// short of every junction. Integer arithmetic and doubles in a fixed order: the same figures
// on every build.

// The statistics of ok segments' widths: plain (each segment counts once; the standard
// deviation with n - 1, the percentiles interpolated between neighbours) or weighted by the
// segments' lengths (the deviation about the weighted mean over the total length, a
// percentile the first width whose share of the length reaches it).
struct FibreWidthStatistics {
  int count = 0;
  double mean = 0.0, sd = 0.0, median = 0.0, p5 = 0.0, p95 = 0.0;
};
FibreWidthStatistics fibreWidthStatistics(const std::vector<FibreSegment>& segments, bool weighted);

// The order parameter of ok segments' directions, |sum L e^(2 i theta)| / sum L: 0 for
// random directions, 1 for all along one; 0 without ok segments.
double orderParameter(const std::vector<FibreSegment>& segments);

// Ok segments per 10 degrees of orientation_deg, [0, 10) first.
inline constexpr int OrientationBins = 18;
std::array<int, OrientationBins> orientationHistogram(const std::vector<FibreSegment>& segments);

struct FibreSurvey {
  Polarity polarity = Polarity::Dark;  // as found
  int threshold = -1;
  std::vector<FibreSegment> segments;
  int okSegments() const;
};

// The segments are measured on the filters' threads (filterThreads()); the survey does not
// depend on their number.
FibreSurvey measureAllFibres(const GreyPlane& green, Polarity polarity);

}  // namespace merovac

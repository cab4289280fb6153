#pragma once

#include <array>
#include <vector>

#include "chain/fit_line.hpp"

namespace merovac {

// How well the two edge bands fit their lines, computed in double from the bands' points and
// the fitted lines (slopes and offsets as the edge-lines step rounded them).
struct FitQuality {
  // The angle between the two lines, 0..90 degrees.
  double angleDeg = 0.0;
  // Root mean square perpendicular distance of each band's points from its own line.
  double upperRmsPx = 0.0;
  double lowerRmsPx = 0.0;
  // The smaller band's point count over the larger one's, 0..1.
  double countRatio = 0.0;
  // The share of the picture's columns each band reaches across, from its first column to its
  // last, 0..1.
  double upperSpan = 0.0;
  double lowerSpan = 0.0;
  // The root mean square distance of each band's middle in a column (the mean row of its
  // points there) from its line, across the line: how far the edge wanders, however thick
  // the band (a blurred edge gives a thick band).
  double upperScatterPx = 0.0;
  double lowerScatterPx = 0.0;
};

// The fit's figures as named columns, in column order, for tables and reports. The names stay
// as they are; a later figure is added at the end.
struct QualityFigure {
  const char* name;
  double value;
};
std::array<QualityFigure, 6> qualityFigures(const FitQuality& quality);

// The fibre's direction as orientationDegrees gives it: the mean of the two lines' unit
// direction vectors, along whose normal the width is measured.
double fibreOrientationDeg(float upperSlope, float lowerSlope);

// The figures of two fitted bands (each with at least MinFitPoints points) in a picture W
// pixels wide.
FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower, int W);

}  // namespace merovac

#pragma once

#include <array>
#include <vector>

#include "measurement/measurement.hpp"

namespace merovac {

// The fit's figures as named columns, in column order, for tables and reports. The names stay
// as they are; a later figure is added at the end.
struct QualityFigure {
  const char* name;
  double value;
};
std::array<QualityFigure, 6> qualityFigures(const FitQuality& quality);

// The figures of two fitted bands (each with at least MinFitPoints points) in a picture W
// pixels wide.
FitQuality assessFit(const BandPoints& upperPoints, FittedLine upper, const BandPoints& lowerPoints,
                     FittedLine lower, int W);

}  // namespace merovac

#pragma once

#include "quality/edge_measurement.hpp"
#include "quality/fit_quality.hpp"
#include "quality/verdict.hpp"

namespace merovac {

// What the edge-lines step found for the last picture it ran on.
struct Measurement {
  int upperCount = 0;
  int lowerCount = 0;
  float upperSlope = 0.0f;   // aU
  float upperOffset = 0.0f;  // bU
  float lowerSlope = 0.0f;   // aL
  float lowerOffset = 0.0f;  // bL
  float width = 0.0f;
  FitQuality quality;
  // The width measured again from the picture's green levels along the fitted lines.
  EdgeMeasurement edges;
};

// The figures of the edge measurement, the bands' scatter and the width's uncertainty as
// named columns, after the fit's (qualityFigures); empty where the edge measurement has none.
struct TrustFigure {
  const char* name;
  std::optional<double> value;
};
std::array<TrustFigure, 11> trustFigures(const Measurement& measurement);

}  // namespace merovac

#pragma once

#include "quality/edge_measurement.hpp"
#include "quality/fit_quality.hpp"
#include "quality/verdict.hpp"

namespace merovac {

// The width segment: from the upper line in the middle column to the lower line, in the
// chain's pixel coordinates (x the column, y the row, both counted from 0).
struct WidthSegment {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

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
  WidthSegment segment;
  int pictureWidth = 0;  // W of the picture the lines were fitted in
};

// The figures of the edge measurement, the bands' scatter and the width's uncertainty as
// named columns, after the fit's (qualityFigures); empty where the edge measurement has none.
struct TrustFigure {
  const char* name;
  std::optional<double> value;
};
std::array<TrustFigure, 11> trustFigures(const Measurement& measurement);

}  // namespace merovac

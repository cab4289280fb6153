#pragma once

#include "quality/fit_quality.hpp"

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
  WidthSegment segment;
  int pictureWidth = 0;  // W of the picture the lines were fitted in
};

}  // namespace merovac

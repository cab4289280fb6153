#pragma once

#include "quality/fit_quality.hpp"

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
};

}  // namespace merovac

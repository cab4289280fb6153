#pragma once

#include <string>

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

// One Czech sentence for the status line: the verdict with the figure behind it, e.g.
// "Přímky nejsou rovnoběžné (24,4°): šířka je nespolehlivá". Figures with one decimal and
// the given separator.
std::string qualityExplanation(const Measurement& measurement, const std::string& decimalSeparator);

}  // namespace merovac

#pragma once

#include <cstdint>
#include <vector>

#include "tools/fibre_picture.hpp"

namespace merovac::samples {

struct MatPoint {
  double x = 0.0, y = 0.0;
};

// A fibre of a drawn mat: its centreline as a polyline (pixel coordinates, from the top left
// pixel's centre, y growing downward) and its geometric width.
struct MatFibre {
  std::vector<MatPoint> centreline;
  double width = 20.0;
};

// How a mat looks; levels in grey levels.
struct MatLook {
  int width = 800;
  int height = 600;
  int background = 200;
  int fibre = 60;
  // A band this wide just inside each edge, brighter by `chargingLevel` (an SEM's charging).
  double chargingWidth = 0.0, chargingLevel = 0.0;
  // Light falling off by `rampShare` of the level from the left to the right.
  double rampShare = 0.0;
  double blur = 0.0;   // Gaussian sigma, px
  double noise = 0.0;  // Gaussian sigma, grey levels
  int jpegQuality = 0; // 0 none
  std::uint64_t seed = 1;
};

// The mat in the picture buffer's layout (grey: the same level in blue, green and red): every
// fibre's band (a union of capsules along its centreline) covering the background, each pixel's
// share sampled 4 x 4 times. Deterministic.
std::vector<std::uint8_t> drawMat(const std::vector<MatFibre>& fibres, const MatLook& look);

// A straight fibre through (x, y) at `angleDegrees` counter-clockwise as seen, reaching
// `reach` px either way, bent by `bendPx` at its middle (a half sine across its length).
MatFibre straightFibre(double x, double y, double angleDegrees, double width, double reach, double bendPx = 0.0);

}  // namespace merovac::samples

#pragma once

#include <cstdint>
#include <vector>

namespace merovac::samples {

// A synthetic picture of a fibre: a straight band in the green channel over a plain
// background, with blurred edges and noise, and unrelated patterns in red and blue.
// Deterministic: the same description gives the same bytes on every machine.
struct FibreLayout {
  int width = 640;
  int height = 480;
  // The band's direction in picture coordinates (y grows downward): slope tan(angle).
  double angleDegrees = 0.0;
  // Perpendicular distance between the two edges, each taken where the green level is
  // halfway between background and fibre.
  double fibreWidth = 100.0;
  // A point on the band's axis, in pixels from the top left pixel's centre.
  double axisX = 320.0;
  double axisY = 240.0;
  // Distance across which an edge rises from background to fibre (a smoothstep).
  double edgeBlur = 4.0;
  int backgroundGreen = 40;
  int fibreGreen = 200;
  // Peak amplitude of the green noise (triangular distribution).
  double noise = 6.0;
  std::uint64_t seed = 1;
};

// The picture in the picture buffer's layout: blue, green, red bytes, rows of
// 3 * width bytes, top row first.
std::vector<std::uint8_t> drawFibre(const FibreLayout& layout);

}  // namespace merovac::samples

#include "tools/fibre_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merovac::samples {
namespace {

double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// 0.5 exactly on an edge, 1 inside the fibre, 0 outside.
double insideShare(double across, double halfWidth, double edgeBlur) {
  if (edgeBlur == 0.0) return across < halfWidth ? 1.0 : across == halfWidth ? 0.5 : 0.0;
  return smoothstep((halfWidth - across) / edgeBlur + 0.5);
}

double noiseSample(NoiseSource& random, const FibreLayout& layout) {
  if (layout.noiseShape == NoiseShape::Triangular)
    return (random.next() + random.next() - 1.0) * layout.noise;
  // Box-Muller; 1 - next() lies in (0, 1], so the logarithm is finite.
  const double radius = std::sqrt(-2.0 * std::log(1.0 - random.next()));
  return radius * std::cos(2.0 * std::numbers::pi * random.next()) * layout.noise;
}

std::uint8_t toByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::vector<std::uint8_t> drawFibre(const FibreLayout& layout) {
  const double angle = layout.angleDegrees * std::numbers::pi / 180.0;
  const double normalX = -std::sin(angle);
  const double normalY = std::cos(angle);
  const double halfWidth = layout.fibreWidth / 2.0;
  NoiseSource random(layout.seed);

  std::vector<std::uint8_t> bgr(std::size_t(layout.width) * std::size_t(layout.height) * 3);
  std::uint8_t* pixel = bgr.data();
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x, pixel += 3) {
      const double across = std::abs((x - layout.axisX) * normalX + (y - layout.axisY) * normalY);
      const double inside = insideShare(across, halfWidth, layout.edgeBlur);
      const double noise = noiseSample(random, layout);
      const double green =
          layout.backgroundGreen + (layout.fibreGreen - layout.backgroundGreen) * inside + noise;
      pixel[0] = ((x / 24 + y / 24) % 2 == 0) ? 190 : 30;  // blue: a checkerboard
      pixel[1] = toByte(green);
      pixel[2] = toByte(255.0 * y / layout.height);  // red: a ramp down the picture
    }
  }
  return bgr;
}

}  // namespace merovac::samples

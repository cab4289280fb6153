#include "fibre_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merovac::samples {
namespace {

// SplitMix64: a tiny generator whose sequence is fixed by its seed alone.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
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
      // 0.5 exactly on an edge, 1 inside the fibre, 0 outside.
      const double inside = smoothstep((halfWidth - across) / layout.edgeBlur + 0.5);
      const double noise = (random.next() + random.next() - 1.0) * layout.noise;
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

#pragma once

#include <cstdint>
#include <vector>

namespace merovac::samples {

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

enum class NoiseShape {
  Triangular,  // peak amplitude `noise`
  Gaussian,    // standard deviation `noise`
};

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
  // Distance across which an edge rises from background to fibre (a smoothstep); 0 for a
  // sharp edge.
  double edgeBlur = 4.0;
  int backgroundGreen = 40;
  int fibreGreen = 200;
  // The green noise's size, as its shape takes it.
  double noise = 6.0;
  std::uint64_t seed = 1;
  NoiseShape noiseShape = NoiseShape::Triangular;
};

// The picture in the picture buffer's layout (pipeline/chain/picture.hpp).
std::vector<std::uint8_t> drawFibre(const FibreLayout& layout);

}  // namespace merovac::samples

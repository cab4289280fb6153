#include "filters.hpp"

#include <cmath>

#include "checked_float.hpp"
#include "stage_state.hpp"

namespace merovac {
namespace {

template <typename Input>
void convolve(const Input* in, int W, int H, const TKernel9& K, float* out) {
  for (int y = 4; y <= H - 5; ++y) {
    for (int x = 4; x <= W - 5; ++x) {
      float acc = 0.0f;
      for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
          const float p = K(dx, dy) * static_cast<float>(in[Plane<float>::index(x + dx, y + dy)]);
          acc = p + acc;
        }
      }
      out[Plane<float>::index(x, y)] = acc;
    }
  }
}

}  // namespace

void convolve9x9(const std::uint8_t* in, int W, int H, const TKernel9& K, float* out) {
  convolve(in, W, H, K, out);
}

void convolve9x9(const float* in, int W, int H, const TKernel9& K, float* out) {
  convolve(in, W, H, K, out);
}

void gradientMagnitude(const float* F, int W, int H, float* G) {
  constexpr double sqrt2 = 1.4142135623730951;
  for (int y = 4; y <= H - 6; ++y) {
    for (int x = 4; x <= W - 6; ++x) {
      const float a = F[TStagePlane::index(x, y)];
      const float dx = F[TStagePlane::index(x + 1, y)] - a;
      const float dy = F[TStagePlane::index(x, y + 1)] - a;
      const float s = dy * dy + dx * dx;
      const float m = std::sqrt(s);
      G[TStagePlane::index(x, y)] = static_cast<float>(double(m) / sqrt2);
    }
  }
}

void NormalizePlane(float* P, int W, int H) {
  float max = 0.0f;
  float min = 255.0f;
  for (int y = 4; y <= H - 5; ++y) {
    for (int x = 4; x <= W - 5; ++x) {
      const float v = P[TStagePlane::index(x, y)];
      if (v >= max) max = v;
      if (v <= min) min = v;
    }
  }
  const float range = max - min;
  for (int y = 4; y <= H - 5; ++y) {
    for (int x = 4; x <= W - 5; ++x) {
      float& cell = P[TStagePlane::index(x, y)];
      cell = checkedResult(checkedDiv(cell - min, range) * 255.0f);
    }
  }
}

}  // namespace merovac

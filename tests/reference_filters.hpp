/*
 * Plain loops for a 9x9 weighted sum, a gradient magnitude and a stretch to 0..255. Cells outside
 * each loop's window stay untouched, so whole planes compare equal only if both outputs started
 * alike.
 */
#pragma once

// The filters written out plainly, cell by cell in the defined order: the oracle that every
// fast path is compared with bit for bit, and the plain side of the benchmarks.

#include <cmath>
#include <cstdint>

#include "chain/stage_state.hpp"
#include "kernels/checked_float.hpp"
#include "kernels/gauss_kernel.hpp"

namespace merovac::reference {

template <typename Input>
void convolve9x9(const Input* in, int W, int H, const TKernel9& K, float* out) {
  for (int y = 4; y <= H - 5; ++y) {
    for (int x = 4; x <= W - 5; ++x) {
      float acc = 0.0f;
      for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
          const float p = K(dx, dy) * static_cast<float>(in[TStagePlane::index(x + dx, y + dy)]);
          // Float addition is not associative: another order of summing can change the last bits.
          acc = p + acc;
        }
      }
      out[TStagePlane::index(x, y)] = acc;
    }
  }
}

inline void gradientMagnitude(const float* F, int W, int H, float* G) {
  constexpr double sqrt2 = 1.4142135623730951;
  // Ends one cell earlier than the convolution, because the forward differences read x + 1 and y +
  // 1.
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

inline void NormalizePlane(float* P, int W, int H) {
  // A plane wholly below 0 keeps max at 0, and one wholly above 255 keeps min at 255.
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
      // With min 50 and max 150, a cell of 100 becomes 127.5. Writing in place needs both extremes
      // found beforehand.
      cell = checkedResult(checkedDiv(cell - min, range) * 255.0f);
    }
  }
}

}  // namespace merovac::reference
